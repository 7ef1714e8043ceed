#pragma once

#include <memory>

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"

namespace Kestrova {
namespace Robotics {

/// The root of every torque controller's parameter set. Each controller has a
/// nested Parameters class deriving from TorqueControllerParametersBase over itself.
/// Used on the thread that drives the controller; no locks.
class TorqueControllerParametersInterface : public Configurable
{
public:
	TorqueControllerParametersInterface();
	TorqueControllerParametersInterface(const TorqueControllerParametersInterface&) = default;
	~TorqueControllerParametersInterface() override = default;

	virtual std::unique_ptr<TorqueControllerParametersInterface> clone() const = 0;

	/// Limit the change of the commanded torque to 1 Nm per cycle.
	Parameter<bool> saturateTau{this, "saturateTau", true};
};

/// Gives the parameter class P its clone; P derives from TorqueControllerParametersBase<P>.
template <typename P>
class TorqueControllerParametersBase : public TorqueControllerParametersInterface
{
public:
	/// A member-wise copy of *this (values, defaults, labels, attributes) when it is a P, else null.
	std::unique_ptr<TorqueControllerParametersInterface> clone() const override
	{
		if (const auto* parameters = dynamic_cast<const P*>(this))
			return std::make_unique<P>(*parameters);
		return nullptr;
	}
};

}  // namespace Robotics
}  // namespace Kestrova
