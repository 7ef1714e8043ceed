#pragma once

namespace Kestrova {

class Algorithm;
class AlgorithmController;

namespace Robotics {

/// What the panels that make robot streams do once their algorithm has computed:
/// take the first robot stream of the algorithm's output (destroying any other
/// item), give it to the application's data model, open "Manage Robot Stream"
/// on it through the factory registry, and ask the host to close the panel
/// together with its algorithm.
///
/// Returns false, leaving the panel open, when the output holds no robot stream
/// (the algorithm has logged why) or the panel belongs to no application. GUI thread.
bool handOverCreatedStream(AlgorithmController& panel, Algorithm& algorithm);

}  // namespace Robotics
}  // namespace Kestrova
