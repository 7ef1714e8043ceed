/*
 * Two fake control streams, one for the Franka Panda arm and one for the arm with hand. Each
 * passes its robot type and display name to FakeRobotControlStream, calls shutDown in its own
 * destructor, and creates its robot instance from the matching model only when none exists yet.
 */
#include "Source/Franka/FakeFrankaControlStreams.h"

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

FakeFrankaControlStream::FakeFrankaControlStream()
	: FakeRobotControlStream(SupportedRobotTypes::FrankaPanda, "Fake Franka Panda Stream")
{
	// Only the arm stream sets a 1000 loop rate; the hand stream keeps the base class's rate.
	setMotionLoopRate(1000.0);
}

FakeFrankaControlStream::~FakeFrankaControlStream()
{
	// Shutdown runs here, before the base destructor.
	shutDown();
}

void FakeFrankaControlStream::initRobotInstance()
{
	// An instance that already exists is kept, so repeated calls never replace it.
	if (!instance)
		instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());
}

FakeFrankaHandControlStream::FakeFrankaHandControlStream()
	: FakeRobotControlStream(SupportedRobotTypes::FrankaPandaHand, "Fake Franka Panda Hand Stream")
{}

FakeFrankaHandControlStream::~FakeFrankaHandControlStream()
{
	shutDown();
}

void FakeFrankaHandControlStream::initRobotInstance()
{
	if (!instance)
		instance = std::make_shared<RobotInstance>(frankaPandaArmHandRobotModel());
}

}  // namespace Robotics
}  // namespace Kestrova
