/*
 * Gives a simulated UR stream its control widget, an unparented URRobotStreamWidget; every other
 * stream gets null.
 */
#include "Source/Panels/UniversalRobots/URCustomControlWidget.h"

#include "Source/Panels/UniversalRobots/URRobotStreamWidget.h"
#include "Source/UniversalRobots/FakeURControlStream.h"

namespace Kestrova {
namespace Robotics {

QWidget* createURCustomControlWidget(RobotStateStream& stream, ImageView3D* view)
{
	if (stream.streamType() != RobotStreamType::Simulated)
		return nullptr;
	// The cast confirms the concrete class, since a simulated stream need not be a
	// FakeURControlStream.
	auto* simulated = dynamic_cast<FakeURControlStream*>(&stream);
	if (!simulated)
		return nullptr;
	return new URRobotStreamWidget(simulated, view, nullptr);
}

}  // namespace Robotics
}  // namespace Kestrova
