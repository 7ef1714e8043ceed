#pragma once

#include <cstdint>
#include <typeinfo>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Identity of a type as carriers bear it: the name from the run-time type
/// information (without a leading '*') and its hash code. Two tags are the same
/// type when their hashes are equal; the name is only reported. The hash is the
/// platform's type hash, so tags made in separate parts of the process agree.
struct TypeTag
{
	const char* name = "";
	std::uint64_t hash = 0;

	template <typename T>
	static TypeTag of()
	{
		const std::type_info& info = typeid(T);
		const char* name = info.name();
		if (name[0] == '*')
		{
			++name;
		}
		return TypeTag{name, static_cast<std::uint64_t>(info.hash_code())};
	}
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
