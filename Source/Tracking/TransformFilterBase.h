#pragma once

#include <optional>

namespace Kestrova {
namespace Robotics {

/// Turns the motion of an input from a reference to a current value into a
/// relative transform and applies it to another value. Used on one thread at
/// a time; no locks.
template <typename T>
class TransformFilterBase
{
public:
	virtual ~TransformFilterBase() = default;

	/// The relative transform; empty until both the reference and the current value are set.
	virtual std::optional<T> compute() = 0;
	/// The relative transform applied to the value; empty when compute is.
	virtual std::optional<T> computeAndApply(const T& value) = 0;
	virtual bool setReference(const T& reference) = 0;
	virtual bool setCurrent(const T& current) = 0;
	virtual std::optional<T> current() const = 0;
	virtual std::optional<T> reference() const = 0;
	virtual void reset() = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
