#pragma once

#include <stdexcept>
#include <string>

namespace ur_rtde {

/// The peer broke the protocol: a package the other side cannot decode, or a
/// reply that does not fit the request.
class ProtocolError : public std::runtime_error
{
public:
	explicit ProtocolError(const std::string& what)
		: std::runtime_error(what)
	{}
};

}  // namespace ur_rtde
