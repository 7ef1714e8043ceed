#pragma once

#include <string>

#include "Host/Config/Properties.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Threading/MainThreadHandOver.h"
#include "Source/Common/RobotStreamType.h"

namespace Kestrova {
namespace Robotics {

class CreateRobotStreamAlgorithm;

/// The panel of "Create Robot Stream": the generic form of the algorithm, whose
/// "Stream Properties" follow the chosen stream and robot type, and whose compute
/// button creates the stream, hands it to the data model, opens "Manage Robot
/// Stream" on it and closes this panel.
///
/// Coming back to the selection the panel was opened with restores the
/// "Stream Properties" it had then (the user's values, not the factory's defaults).
///
/// Threads: GUI thread only; the form's rebuild after an edit waits in
/// m_handOver, which the destructor closes first.
class CreateRobotStreamController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit CreateRobotStreamController(CreateRobotStreamAlgorithm* algorithm);
	~CreateRobotStreamController() override;

protected:
	void onCompute() override;
	void onParameterChanged(const std::string& name) override;

private:
	struct Selection
	{
		RobotStreamType streamType = RobotStreamType::Simulated;
		std::string robotName;

		bool operator==(const Selection& other) const { return streamType == other.streamType && robotName == other.robotName; }
		bool operator!=(const Selection& other) const { return !(*this == other); }
	};

	Selection currentSelection() const;

	Selection m_initialSelection;
	Selection m_appliedSelection;
	Properties m_savedConfiguration;
	CreateRobotStreamAlgorithm* m_algorithm;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
