#pragma once

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Manages one robot stream through its panel (visualisation and control).
class ManageRobotStreamAlgorithm : public Algorithm
{
public:
	explicit ManageRobotStreamAlgorithm(RobotStateStream& stream);
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;

	RobotStateStream& stream() const { return m_stream; }

private:
	RobotStateStream& m_stream;
};

}  // namespace Robotics
}  // namespace Kestrova
