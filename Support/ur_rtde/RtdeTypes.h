#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ur_rtde {

/// The RTDE package types; each code is the ASCII letter of the type.
enum class PackageType : uint8_t
{
	RequestProtocolVersion = 86,  // 'V'
	GetUrControlVersion = 118,  // 'v'
	TextMessage = 77,  // 'M'
	DataPackage = 85,  // 'U'
	ControlPackageSetupOutputs = 79,  // 'O'
	ControlPackageSetupInputs = 73,  // 'I'
	ControlPackageStart = 83,  // 'S'
	ControlPackagePause = 80  // 'P'
};

/// Whether the byte is one of the eight package types.
bool isKnownPackageType(uint8_t type);

/// The value types of RTDE variables.
enum class DataType
{
	Bool,
	UInt8,
	UInt32,
	UInt64,
	Int32,
	Double,
	Vector3d,
	Vector6d,
	Vector6Int32,
	Vector6UInt32
};

/// The type for its protocol name ("DOUBLE", "VECTOR6D", ...); empty for any
/// other text, including "NOT_FOUND" and "IN_USE".
std::optional<DataType> dataTypeFromName(const std::string& name);
/// The protocol name of the type.
const char* dataTypeName(DataType type);
/// Bytes the value takes inside a data package.
size_t dataTypeSize(DataType type);

/// Recipes name their variables and types as one comma-separated text.
std::vector<std::string> splitVariableList(const std::string& text);
std::string joinVariableList(const std::vector<std::string>& items);

/// Version of the controller software, as the controller reports it.
struct ControllerVersion
{
	uint32_t major = 0;
	uint32_t minor = 0;
	uint32_t bugfix = 0;
	uint32_t build = 0;
};

/// Text messages' severities, as the protocol numbers them.
enum class MessageLevel : uint8_t
{
	Exception = 0,
	Error = 1,
	Warning = 2,
	Info = 3
};

}  // namespace ur_rtde
