/*
 * Sorts algorithm classes at compile time and registers them. AlgorithmFamily sorts them into
 * three kinds: an exact CreateStreamAlgorithm instance is built from inputs its stream type
 * accepts, and an exact CreateStreamIoAlgorithm instance is built only from an empty selection.
 * Any other class answers through its static createCompatible. make and compatible branch on that
 * kind with if constexpr. registerAlgorithm puts compatible<T> and a create lambda around make<T>
 * into a Descriptor for registerDescriptor.
 */
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>

#include "Host/Algorithms/AlgorithmFactory.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Source/FrontEnd/CreateStreamAlgorithm.h"

namespace Kestrova {
namespace Robotics {

// Partial specializations match only the exact template instance, so a class derived from
// CreateStreamAlgorithm falls to this default.
template <typename T>
struct AlgorithmFamily
{
	static constexpr bool streamFromInputs = false;
	static constexpr bool streamFromNothing = false;
};
// Stream gives make and compatible the type whose static isCompatible checks the selection.
template <typename S, bool a, bool b, bool c>
struct AlgorithmFamily<CreateStreamAlgorithm<S, a, b, c>>
{
	static constexpr bool streamFromInputs = true;
	static constexpr bool streamFromNothing = false;
	using Stream = S;
};
template <typename S, bool a, bool b>
struct AlgorithmFamily<CreateStreamIoAlgorithm<S, a, b>>
{
	static constexpr bool streamFromInputs = false;
	static constexpr bool streamFromNothing = true;
};

/// The plug-in's algorithm factory "Robotics" with its fourteen algorithms.
class RoboticsAlgorithmFactory : public AlgorithmFactory
{
public:
	RoboticsAlgorithmFactory();

	/// Registers algorithm class T under "<factory name>.<id>"; a second
	/// registration of the same full id is refused with a warning.
	template <typename T>
	void registerAlgorithm(
		std::string id, std::string title, Flags<Descriptor::AlgorithmAttributes> attributes, std::optional<Properties> preset);

private:
	template <typename T>
	static std::unique_ptr<Algorithm> make(const DataList& inputs);
	template <typename T>
	static bool compatible(const DataList& inputs);
};

template <typename T>
std::unique_ptr<Algorithm> RoboticsAlgorithmFactory::make(const DataList& inputs)
{
	using Family = AlgorithmFamily<T>;
	// The stream check is repeated before construction, so an unaccepted selection yields null
	// instead of an algorithm built from it.
	if constexpr (Family::streamFromInputs)
	{
		if (!Family::Stream::isCompatible(DataList(inputs)))
			return nullptr;
		return std::make_unique<T>(DataList(inputs));
	}
	else if constexpr (Family::streamFromNothing)
		return inputs.empty() ? std::make_unique<T>() : nullptr;
	else
	{
		// createCompatible writes a new algorithm through the out pointer when given one;
		// compatible passes null to test only. If made stays null, null is returned.
		Algorithm* made = nullptr;
		T::createCompatible(inputs, &made);
		return std::unique_ptr<Algorithm>(made);
	}
}

template <typename T>
bool RoboticsAlgorithmFactory::compatible(const DataList& inputs)
{
	using Family = AlgorithmFamily<T>;
	if constexpr (Family::streamFromInputs)
		return Family::Stream::isCompatible(DataList(inputs));
	else if constexpr (Family::streamFromNothing)
		return inputs.empty();
	else
		return T::createCompatible(inputs, nullptr);
}

template <typename T>
void RoboticsAlgorithmFactory::registerAlgorithm(
	std::string id, std::string title, Flags<Descriptor::AlgorithmAttributes> attributes, std::optional<Properties> preset)
{
	static const char* const logCategory = "AlgorithmFactory";
	// Example: factory name "Robotics" and id "LoadRobotModel" give "Robotics.LoadRobotModel"; an
	// empty name keeps the id alone.
	std::string fullId = m_name.empty() ? id : m_name + "." + id;
	// The check compares full ids, so the first registration of an id stays and later ones are
	// dropped.
	for (const auto& existing : m_descriptors)
		if (existing.id == fullId)
		{
			if (Log::isAccepted(Log::Warning, logCategory))
				Log::log(Log::Warning, logCategory, "Algorithm already registered: " + fullId, "", -1);
			return;
		}

	Descriptor descriptor;
	descriptor.id = fullId;
	descriptor.title = title;
	descriptor.attributes = attributes;
	// Only the empty-selection kind is flagged as IO.
	descriptor.io = AlgorithmFamily<T>::streamFromNothing;
	descriptor.compatible = &RoboticsAlgorithmFactory::compatible<T>;
	// fullId, title and preset are captured by value because the lambda outlives this call.
	descriptor.create = [fullId, title, preset](const DataList& inputs) -> std::unique_ptr<Algorithm> {
		std::unique_ptr<Algorithm> algorithm;
		// A std::exception from construction is logged with the title and becomes null.
		try
		{
			algorithm = make<T>(inputs);
		}
		catch (const std::exception& e)
		{
			Log::log(Log::Error, "", "Cannot create algorithm " + title + ": " + e.what(), "", -1);
			return nullptr;
		}
		if (!algorithm)
			return nullptr;
		// The display name is the last ";" part: "Robotics;Hand-eye Calibration" gives "Hand-eye
		// Calibration"; an empty split keeps the whole title.
		auto parts = String::split(title, ";");
		std::string displayName = parts.empty() ? title : parts.back();
		algorithm->setFactoryInfo(Algorithm::FactoryInfo{fullId, displayName, inputs});
		// Global settings go in before the preset, so a preset overrides them.
		if (auto* io = dynamic_cast<IoAlgorithm*>(algorithm.get()))
			io->configureFromGlobalSettings();
		if (preset)
			algorithm->configure(&*preset);
		return algorithm;
	};
	// The type-to-id entry is written only when registerDescriptor returns true.
	if (registerDescriptor(std::move(descriptor)))
		m_typeToId[std::type_index(typeid(T))] = fullId;
}

}  // namespace Robotics
}  // namespace Kestrova
