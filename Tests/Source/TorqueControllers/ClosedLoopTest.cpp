#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using namespace Testing;

constexpr double cycle = 0.001;

/// A point mass moved by three joints, one per base axis (joint unit: metre, so
/// a joint torque is a force in N), integrated with semi-implicit Euler at 1 kHz.
/// Like a torque-controlled arm it reports its effector pose (mm), its joint
/// velocities and, as the desired torque without gravity, what it was commanded
/// last. Optionally a damped spring wall fills the half-space z > 0.
class PointMassRobot
{
public:
	PointMassRobot(double mass, const std::shared_ptr<RobotInstance>& instance)
		: m_mass(mass)
		, m_instance(instance)
	{}

	void addWall(double stiffness, double damping)
	{
		m_wallStiffness = stiffness;
		m_wallDamping = damping;
	}

	RobotState state() const
	{
		StateRecipe recipe = restingRecipe(3, translation(1000 * position.x(), 1000 * position.y(), 1000 * position.z()));
		recipe.positions = position;
		recipe.velocities = velocity;
		recipe.desiredTorqueWithoutGravity = lastCommand;
		return makeState(m_instance, recipe);
	}

	/// The force the wall exerts on the mass (N); it pushes, never pulls.
	Eigen::Vector3d wallForce() const
	{
		if (position.z() <= 0.0)
			return Eigen::Vector3d::Zero();
		return Eigen::Vector3d(0, 0, std::min(0.0, -m_wallStiffness * position.z() - m_wallDamping * velocity.z()));
	}

	void apply(const Eigen::VectorXd& command)
	{
		ASSERT_EQ(command.size(), 3);
		lastCommand = command;
		velocity += (command + wallForce()) / m_mass * cycle;
		position += velocity * cycle;
	}

	Eigen::Vector3d position = Eigen::Vector3d::Zero();
	Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
	Eigen::Vector3d lastCommand = Eigen::Vector3d::Zero();

private:
	double m_mass;
	std::shared_ptr<RobotInstance> m_instance;
	double m_wallStiffness = 0.0;
	double m_wallDamping = 0.0;
};

ControlIterationInfo cycleInfo(const PointMassRobot& robot, int iteration)
{
	ControlIterationInfo info;
	info.robotState = robot.state();
	info.iteration = iteration;
	info.timeSinceStart = iteration * cycle;
	info.dt = iteration > 0 ? cycle : 0.0;
	info.tau_desired = robot.lastCommand;
	return info;
}

/// The impedance controller's damping, 2 * sqrt(stiffness), is critical for a
/// mass of 1 kg: a mass m sees the damping ratio 1 / sqrt(m). The step response
/// overshoots by exp(-pi zeta / sqrt(1 - zeta^2)) below critical damping, not at
/// all at or above it, and settles on the set-point.
TEST(ClosedLoop, ImpedanceControllerSettlesOnTheSetpointWithTheOvershootOfItsDampingRatio)
{
	const auto instance = serialArmInstance(3);
	FakeDynamics dynamics;
	dynamics.jacobian = identityJacobian(3);
	dynamics.coriolis = Eigen::VectorXd::Zero(3);
	const Eigen::Vector3d step(12.0, -5.0, 20.0);

	for (double mass : {0.25, 1.0, 4.0})
	{
		const double zeta = 1.0 / std::sqrt(mass);
		const double expectedOvershoot = zeta < 1.0 ? std::exp(-M_PI * zeta / std::sqrt(1.0 - zeta * zeta)) : 0.0;

		PointMassRobot robot(mass, instance);
		CartesianImpedanceController controller(std::make_unique<CartesianImpedanceController::Parameters>(), dynamics);
		ASSERT_TRUE(controller.init(robot.state()));
		const Eigen::Isometry3d setpoint = translation(step.x(), step.y(), step.z());

		double overshoot = 0.0;
		double sideways = 0.0;
		for (int i = 0; i < 4000; ++i)
		{
			const auto output = controller(cycleInfo(robot, i), setpoint);
			ASSERT_FALSE(output.error) << "mass " << mass << ", cycle " << i;
			robot.apply(output.value);
			const Eigen::Vector3d travelled = robot.position * 1000.0;
			const double along = travelled.dot(step.normalized());
			overshoot = std::max(overshoot, along / step.norm() - 1.0);
			sideways = std::max(sideways, (travelled - along * step.normalized()).norm());
		}
		EXPECT_NEAR(overshoot, expectedOvershoot, 0.02) << "mass " << mass;
		// Saturation clamps each axis alone during the first cycles, which bends
		// the path a little.
		EXPECT_LT(sideways, 0.1) << "mass " << mass;
		EXPECT_LT((robot.position * 1000.0 - step).norm(), 0.01) << "mass " << mass;
		EXPECT_LT(robot.velocity.norm(), 1e-4) << "mass " << mass;
	}
}

/// Pressing on a damped spring wall, the constant-force controller settles on its
/// force and holds it; the stiff planar axes hold the set-point across the force.
TEST(ClosedLoop, ConstantForceControllerHoldsTheCommandedForceOnAWall)
{
	const auto instance = serialArmInstance(3);
	FakeDynamics dynamics;
	dynamics.jacobian = identityJacobian(3);
	dynamics.coriolis = Eigen::VectorXd::Zero(3);
	dynamics.gravity = Eigen::VectorXd::Zero(3);

	for (double force : {5.0, 10.0, 20.0})
	{
		PointMassRobot robot(1.0, instance);
		robot.addWall(5000.0, 30.0);
		robot.position = Eigen::Vector3d(0.0, 0.0, 0.0);
		auto parameters = std::make_unique<ConstantForceTorqueController::Parameters>();
		parameters->force = force;
		ConstantForceTorqueController controller(std::move(parameters), dynamics);
		ASSERT_TRUE(controller.init(robot.state()));
		const Eigen::Isometry3d setpoint = Eigen::Isometry3d::Identity();

		double largestForceError = 0.0;
		double largestDrift = 0.0;
		for (int i = 0; i < 4000; ++i)
		{
			const auto output = controller(cycleInfo(robot, i), setpoint);
			ASSERT_FALSE(output.error) << "force " << force << ", cycle " << i;
			robot.apply(output.value);
			if (i >= 2000)
			{
				largestForceError = std::max(largestForceError, std::abs(-robot.wallForce().z() - force));
				largestDrift = std::max(largestDrift, robot.position.head<2>().norm() * 1000.0);
			}
		}
		// 2 % of the force; the soft 10 N/m along the force axis costs a few hundredths.
		EXPECT_LT(largestForceError, 0.02 * force) << "force " << force;
		EXPECT_LT(largestDrift, 0.01) << "force " << force;
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
