/*
 * Converts between RTDE data types and their protocol names and byte sizes, recognises package
 * type bytes, and splits or joins the comma-separated variable lists that recipes use.
 */
#include "Support/ur_rtde/RtdeTypes.h"

#include <array>
#include <sstream>
#include <utility>

namespace ur_rtde {

namespace {

// One table serves both lookup directions, so a type added here is found by dataTypeFromName and
// dataTypeName alike.
const std::array<std::pair<DataType, const char*>, 10> typeNames = {{
	{DataType::Bool, "BOOL"},
	{DataType::UInt8, "UINT8"},
	{DataType::UInt32, "UINT32"},
	{DataType::UInt64, "UINT64"},
	{DataType::Int32, "INT32"},
	{DataType::Double, "DOUBLE"},
	{DataType::Vector3d, "VECTOR3D"},
	{DataType::Vector6d, "VECTOR6D"},
	{DataType::Vector6Int32, "VECTOR6INT32"},
	{DataType::Vector6UInt32, "VECTOR6UINT32"},
}};

}  // namespace

bool isKnownPackageType(uint8_t type)
{
	// Any byte may be cast to the enum; one that matches none of the eight cases falls through to
	// false.
	switch (static_cast<PackageType>(type))
	{
		case PackageType::RequestProtocolVersion:
		case PackageType::GetUrControlVersion:
		case PackageType::TextMessage:
		case PackageType::DataPackage:
		case PackageType::ControlPackageSetupOutputs:
		case PackageType::ControlPackageSetupInputs:
		case PackageType::ControlPackageStart:
		case PackageType::ControlPackagePause: return true;
	}
	return false;
}

std::optional<DataType> dataTypeFromName(const std::string& name)
{
	for (const auto& [type, text] : typeNames)
		if (name == text)
			return type;
	return std::nullopt;
}

const char* dataTypeName(DataType type)
{
	for (const auto& [candidate, text] : typeNames)
		if (candidate == type)
			return text;
	// Reached only for a type that is missing from the table.
	return "";
}

size_t dataTypeSize(DataType type)
{
	switch (type)
	{
		case DataType::Bool:
		case DataType::UInt8: return 1;
		case DataType::UInt32:
		case DataType::Int32: return 4;
		case DataType::UInt64:
		case DataType::Double: return 8;
		// Element size times count: three doubles give 24 and six doubles 48, and six 32-bit
		// integers also give 24.
		case DataType::Vector3d: return 24;
		case DataType::Vector6d: return 48;
		case DataType::Vector6Int32:
		case DataType::Vector6UInt32: return 24;
	}
	return 0;
}

std::vector<std::string> splitVariableList(const std::string& text)
{
	std::vector<std::string> items;
	std::stringstream stream(text);
	std::string item;
	// An empty text yields no items and "a,,b" yields an empty middle item, while a trailing comma
	// as in "a,b," adds no empty item.
	while (std::getline(stream, item, ','))
		items.push_back(item);
	return items;
}

std::string joinVariableList(const std::vector<std::string>& items)
{
	std::string text;
	for (const std::string& item : items)
		text += (text.empty() ? "" : ",") + item;
	return text;
}

}  // namespace ur_rtde
