/*
 * Implements the panel test stream. The constructor gives the stream a robot instance unless
 * WithoutRobot is set, then stores each offered interface under its name in controlInterfaces, so
 * panels find only those. publish wraps the instance in a new state, with the given joints if any,
 * and hands it to publishNewData. Each startMotion overload only stores its argument in its own
 * member and returns an already-true future. forkedModel builds a small branched model once and
 * returns the same shared instance on every call.
 */
#include "Tests/Source/ControlPanels/PanelTestStream.h"

#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

PanelTestStream::PanelTestStream(unsigned offers, std::shared_ptr<const RobotModel> model)
	: RobotStateStream("Test Robot", RobotStreamType::Control, "Panel Test Stream")
{
	// Without a model argument the robot is the Panda arm.
	if (!(offers & WithoutRobot))
		init(std::make_shared<RobotInstance>(model ? model : pandaArmModel()));
	// Each cast selects the matching base subobject of this multiply inherited object, so the
	// stored ControlInterfaceBase pointer addresses that interface.
	const std::pair<Offer, std::pair<const char*, ControlInterfaceBase*>> entries[] = {
		{Status, {"StatusInterface", static_cast<StatusInterface*>(this)}},
		{JointStreaming, {"JointStreamingControlInterface", static_cast<JointStreamingControlInterface*>(this)}},
		{CartesianStreaming, {"CartesianStreamingControlInterface", static_cast<CartesianStreamingControlInterface*>(this)}},
		{JointPTP, {"JointPTPControlInterface", static_cast<JointPTPControlInterface*>(this)}},
		{CartesianPTP, {"CartesianPTPControlInterface", static_cast<CartesianPTPControlInterface*>(this)}},
		{Controllers, {"ControllerInterface", static_cast<ControllerConfigurationInterface*>(this)}},
		{Collision, {"CollisionDetectionPresetInterface", static_cast<CollisionDetectionPresetInterface*>(this)}},
	};
	// Only entries whose bit is set in offers are stored, under their interface name.
	for (const auto& [bit, entry] : entries)
		if (offers & bit)
			controlInterfaces[entry.first] = entry.second;
}

PanelTestStream::~PanelTestStream()
{
	// close runs here, while this class's closeImpl override can still be reached by virtual
	// dispatch.
	close();
}

void PanelTestStream::publish(const std::optional<Eigen::VectorXd>& joints)
{
	auto state = std::make_shared<RobotState>(std::shared_ptr<const RobotInstance>(instance));
	// Without joints, the state keeps whatever default position RobotState gives it.
	if (joints)
		state->jointState.position.measured = *joints;
	publishNewData(state);
}

/// Two branches from one base: "a_link" then its leaf "z_tip", and the leaf "m_tip";
/// the leaves come in tree order "z_tip", "m_tip", against their name order.
std::shared_ptr<const RobotModel> forkedModel()
{
	// The static local is built on first call, once per process, and later calls share that model.
	static const auto model = [] {
		::Kestrova::Testing::TestRobotDescription robot("forked");
		robot.links({"base", "a_link", "z_tip", "m_tip"});
		robot.revolute("joint_a", "base", "a_link").at("0.1 0 0");
		robot.fixed("joint_z", "a_link", "z_tip").at("0.1 0 0");
		robot.revolute("joint_m", "base", "m_tip").at("0 0.2 0");
		robot.linkGroup("all", {"base", "a_link", "z_tip", "m_tip"});
		return std::make_shared<const RobotModel>(
			RobotModel::loadFromBuffers("", robot.urdf(), robot.srdf(), "all", {"base", "", "z_tip"}));
	}();
	return model;
}

MotionResult PanelTestStream::accepted()
{
	std::promise<bool> done;
	// The promise is fulfilled before its future is returned, and the future is shared so that
	// several holders can read it.
	done.set_value(true);
	return done.get_future().share();
}

MotionResult PanelTestStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator)
{
	// Replaces and destroys any generator received earlier, so only the latest one is kept.
	jointGenerator = std::move(generator);
	return accepted();
}

MotionResult PanelTestStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator)
{
	cartesianGenerator = std::move(generator);
	return accepted();
}

MotionResult PanelTestStream::startMotion(const Eigen::VectorXd& target, RateLimits limits)
{
	jointPTPStart = std::make_pair(target, limits);
	return accepted();
}

MotionResult PanelTestStream::startMotion(const Eigen::Isometry3d& target, RateLimits limits)
{
	cartesianPTPStart = std::make_pair(target, limits);
	return accepted();
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
