/*
 * Holds a robot stream it does not own for the management panel. Both constructors store the same
 * pointer. Compatibility needs exactly one robot stream in the input. compute only marks success,
 * because the panel reads the stream and the switches itself.
 */
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"

#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

ManageRobotStreamAlgorithm::ManageRobotStreamAlgorithm(RobotStateStream* stream)
	: m_stream(stream)
{}

// Delegates to the pointer form, so only the stream's address is kept; the stream is never owned
// or deleted here.
ManageRobotStreamAlgorithm::ManageRobotStreamAlgorithm(RobotStateStream& stream)
	: ManageRobotStreamAlgorithm(&stream)
{}

ManageRobotStreamAlgorithm::~ManageRobotStreamAlgorithm() = default;

bool ManageRobotStreamAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createOnSingle<ManageRobotStreamAlgorithm, RobotStateStream>(data, algorithm);
}

void ManageRobotStreamAlgorithm::compute()
{
	// The panel does the work; there is nothing to compute.
	setStatus(Success);
}

}  // namespace Robotics
}  // namespace Kestrova
