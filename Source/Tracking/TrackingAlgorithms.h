#pragma once

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {
namespace Robotics {

/// Sends and receives text over a raw socket, to test a peer by hand.
class GenericSocketTestingAlgorithm : public Algorithm
{
public:
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
};

/// Makes a robot follow a master tracking stream.
class TeleroboticsAlgorithm : public Algorithm
{
public:
	void compute() override;
};

}  // namespace Robotics
}  // namespace Kestrova
