#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Two branches from one base: "a_link" then its leaf "z_tip" (the effector), and
/// the leaf "m_tip"; the leaves come in tree order "z_tip", "m_tip", against their
/// name order. One group "all" over every link.
std::shared_ptr<const RobotModel> forkedModel();

/// A robot stream whose control interfaces record what the panels hand them
/// instead of moving anything. Which interfaces it offers is chosen at
/// construction; every offered motion start is accepted with a future that is
/// already true. The robot is a Panda arm (or the given model).
class PanelTestStream : public RobotStateStream,
						public StatusInterface,
						public JointStreamingControlInterface,
						public CartesianStreamingControlInterface,
						public JointPTPControlInterface,
						public CartesianPTPControlInterface,
						public ControllerConfigurationInterface,
						public CollisionDetectionPresetInterface
{
public:
	/// Bits of the offered interfaces.
	enum Offer : unsigned
	{
		Status = 0x01,
		JointStreaming = 0x02,
		CartesianStreaming = 0x04,
		JointPTP = 0x08,
		CartesianPTP = 0x10,
		Controllers = 0x20,
		Collision = 0x40,
		/// Not an interface: the stream gets no robot instance at all.
		WithoutRobot = 0x80,
	};

	explicit PanelTestStream(unsigned offers, std::shared_ptr<const RobotModel> model = nullptr);
	~PanelTestStream() override;

	/// Publishes the instance's neutral state (every joint mid-range), or the given joints.
	void publish(const std::optional<Eigen::VectorXd>& joints = std::nullopt);

	MotionGeneratorBase* activeMotionGenerator() override { return nullptr; }
	bool isMoving() const override { return moving; }
	bool isError() const override { return error; }
	bool canStartNewMotion() const override { return canStart; }
	bool tryRecoverFromError() override
	{
		++recoverCalls;
		return true;
	}
	void stopMotion() override { ++stopCalls; }

	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator) override;
	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator) override;
	MotionResult startMotion(const Eigen::VectorXd& target, RateLimits limits) override;
	MotionResult startMotion(const Eigen::Isometry3d& target, RateLimits limits) override;

	bool activateCollisionPresetImpl(CollisionDetectionPreset preset) override
	{
		lastActivated = preset;
		return acceptPresets;
	}

	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

	bool canStart = true;
	bool moving = false;
	bool error = false;
	int stopCalls = 0;
	int recoverCalls = 0;

	/// What arrived, by interface.
	std::unique_ptr<MotionGenerator<Eigen::VectorXd>> jointGenerator;
	std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> cartesianGenerator;
	std::optional<std::pair<Eigen::VectorXd, RateLimits>> jointPTPStart;
	std::optional<std::pair<Eigen::Isometry3d, RateLimits>> cartesianPTPStart;

	bool acceptPresets = true;
	std::optional<CollisionDetectionPreset> lastActivated;

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }

private:
	static MotionResult accepted();
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
