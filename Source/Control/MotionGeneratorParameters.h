#pragma once

#include <memory>

namespace Kestrova {
namespace Robotics {

/// The root of every generator's parameter record. Records are plain values;
/// callers keep a record and hand a clone to each generator they build.
class MotionGeneratorParametersInterface
{
public:
	virtual ~MotionGeneratorParametersInterface() = default;
	virtual std::unique_ptr<MotionGeneratorParametersInterface> clone() const = 0;
};

/// Gives the record type P its clone; P derives from MotionGeneratorParametersBase<P>.
template <typename P>
class MotionGeneratorParametersBase : public MotionGeneratorParametersInterface
{
public:
	/// A copy of *this when it is a P, else null.
	std::unique_ptr<MotionGeneratorParametersInterface> clone() const override
	{
		if (const auto* record = dynamic_cast<const P*>(this))
			return std::make_unique<P>(*record);
		return nullptr;
	}
};

}  // namespace Robotics
}  // namespace Kestrova
