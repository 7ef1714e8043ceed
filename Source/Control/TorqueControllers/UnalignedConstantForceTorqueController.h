#pragma once

#include <memory>

#include <Eigen/Core>

#include "Host/Config/Parameter.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Control/TorqueControllers/Axis.h"
#include "Source/Control/TorqueControllers/TorqueController.h"

namespace Kestrova {
namespace Robotics {

/// Presses the effector with a constant force along one axis: the force becomes
/// joint torques through the Jacobian (linear rows in metres, so the torques are
/// Nm), corrected by a proportional-integral loop on the joint torques. The force
/// is switched off while the commanded and the desired effector positions are
/// too far apart, and the controller aborts beyond a hard limit.
///
/// The force target is "Force (N)" / 9.8 and acts as forceScale times the low-pass
/// filtered target, so the exerted force is "Force (N)" in newtons, faded in and
/// out over about 1 / filterGain cycles.
///
/// Threads: as TorqueControllerBase.
class UnalignedConstantForceTorqueController : public PureTorqueController
{
public:
	class Parameters : public TorqueControllerParametersBase<Parameters>
	{
	public:
		Parameters();
		Parameters(const Parameters&) = default;

		Parameter<double> force{this, "Force (N)", 10.0};
		/// The frame the axis belongs to: Base or Effector.
		Parameter<ReferenceFrame> referenceFrame{this, "Reference Frame", ReferenceFrame::Effector};
		Parameter<Axis> axis{this, "Axis", Axis::Z};
	};

	/// Hysteresis of the distance between commanded and desired effector positions.
	enum HysteresisState : int
	{
		/// Within lowerDistanceThreshold: force on.
		Near = 0,
		/// Above upperDistanceThreshold once; back between the thresholds: force stays off.
		Returning = 1,
		/// Between the thresholds, coming from near: force stays on.
		Drifting = 2,
		/// Above upperDistanceThreshold: force off.
		Far = 3
	};

	/// Converts the force target (N / 9.8) back to newtons.
	static constexpr double forceScale = 9.8;
	static constexpr double proportionalGain = 0.5;
	/// 1/s.
	static constexpr double integralGain = 2.0;
	/// Share of the new target in the filtered target per cycle.
	static constexpr double filterGain = 0.005;
	/// Millimetres, like the poses they compare. The abort limit is fixed at
	/// 0.15 mm; before it is reached the force switches off (above 0.1 mm) and
	/// it comes back only close to the commanded pose (below 0.05 mm).
	static constexpr double lowerDistanceThreshold = 0.05;
	static constexpr double upperDistanceThreshold = 0.1;
	static constexpr double abortDistance = 0.15;

	UnalignedConstantForceTorqueController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics);
	~UnalignedConstantForceTorqueController() override;

	/// The force loop with no torque from other controllers.
	TorqueControllerOutput operator()(const ControlIterationInfo& info) override;
	void cycle(const ControlIterationInfo& info, TorqueControllerOutput& output) override;
	/// The force loop; torqueIn is what other controllers command in the same
	/// cycle, taken out of the torque feedback. Needs the cycle's tau_desired, an
	/// effector pose reported by the robot and one entry per joint everywhere;
	/// fails (finished, error, zeros) otherwise. Throws std::runtime_error
	/// "Aborting; too far away from commanded pose!" after the first cycle when the
	/// commanded and desired effector positions are more than abortDistance apart.
	TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::VectorXd& torqueIn);
	/// The same into a caller-owned output; allocates nothing once it has the size.
	void cycle(const ControlIterationInfo& info, const Eigen::VectorXd& torqueIn, TorqueControllerOutput& output);

	HysteresisState hysteresisState() const;
	/// The target of the last successful cycle, "Force (N)" / 9.8 or 0.
	double forceTarget() const;
	double filteredForceTarget() const;

protected:
	/// Measures the external torque at the start (measured torque minus gravity)
	/// and clears the integral; the filter and hysteresis keep their values.
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
