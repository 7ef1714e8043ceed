// Compiled twice: as it stands, with a generator derived from a concrete one that
// changes its step (which drivers call); and with DERIVED_GENERATOR_OVERRIDES_CALL,
// overriding operator() instead, which drivers would never call and which must
// therefore not compile (a CTest test expects that build to fail).
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"

namespace Kestrova {
namespace Robotics {

class CountingHold : public HoldJointPositionMotionGenerator
{
public:
	using HoldJointPositionMotionGenerator::HoldJointPositionMotionGenerator;

#ifdef DERIVED_GENERATOR_OVERRIDES_CALL
	MotionGeneratorOutput<Eigen::VectorXd> operator()(const ControlIterationInfo& info) override
	{
		++steps;
		return HoldJointPositionMotionGenerator::operator()(info);
	}
#else
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		++steps;
		HoldJointPositionMotionGenerator::step(info, output);
	}
#endif

	int steps = 0;
};

// Instantiated, so that both variants are checked in full.
int countingHoldSteps()
{
	CountingHold hold(std::make_unique<HoldJointPositionMotionGenerator::Parameters>());
	return hold.steps;
}

}  // namespace Robotics
}  // namespace Kestrova
