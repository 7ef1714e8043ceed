#pragma once

namespace Kestrova {
namespace Utils {

/// Base for classes whose instances must not be copied or assigned.
class NotCopyable
{
protected:
	NotCopyable() = default;
	~NotCopyable() = default;

public:
	NotCopyable(const NotCopyable&) = delete;
	NotCopyable& operator=(const NotCopyable&) = delete;
};

}  // namespace Utils
}  // namespace Kestrova
