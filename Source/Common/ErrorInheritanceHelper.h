#pragma once

#include <memory>
#include <utility>

namespace Kestrova {
namespace Robotics {

/// Base of every concrete error: gives it a cloneImpl() that copies the exact
/// derived type, and a typed clone().
template <typename Derived, typename Base>
class ErrorInheritanceHelper : public Base
{
public:
	template <typename... Args>
	explicit ErrorInheritanceHelper(Args&&... args)
		: Base(std::forward<Args>(args)...)
	{}

	Base* cloneImpl() const override { return new Derived(static_cast<const Derived&>(*this)); }

	std::unique_ptr<Derived> clone() const& { return std::unique_ptr<Derived>(static_cast<Derived*>(cloneImpl())); }
};

}  // namespace Robotics
}  // namespace Kestrova
