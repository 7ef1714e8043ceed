/*
 * Stores calibration entries in a map from key to transform and error. Lookup tries the exact
 * tracker key first and then the "*-" wildcard key of the instrument name. configuration writes
 * each entry as an "Instrument" sub-block in key order, and configure rebuilds the map from such
 * blocks, so the two round-trip.
 */
#include "Host/Data/InstrumentCalibrationDataComponent.h"

#include "Host/Config/Properties.h"

namespace Kestrova {

void InstrumentCalibrationDataComponent::setCalibration(const std::string& key, const Eigen::Matrix4d& calibration, double error)
{
	m_entries[key] = Entry{calibration, error};
}

std::optional<InstrumentCalibrationDataComponent::Entry> InstrumentCalibrationDataComponent::calibration(
	const std::string& trackerId, const std::string& instrumentName) const
{
	auto found = m_entries.find(trackerId);
	// Example: for trackerId "T1" and instrument "Probe" with only "*-Probe" stored, the exact
	// lookup misses and the wildcard entry is returned; an empty instrument name gives no
	// fallback.
	if (found == m_entries.end() && !instrumentName.empty())
		found = m_entries.find("*-" + instrumentName);
	if (found == m_entries.end())
		return std::nullopt;
	return found->second;
}

bool InstrumentCalibrationDataComponent::removeCalibration(const std::string& key)
{
	return m_entries.erase(key) > 0;
}

void InstrumentCalibrationDataComponent::merge(const InstrumentCalibrationDataComponent& other)
{
	for (const auto& [key, entry] : other.m_entries)
		m_entries[key] = entry;
}

void InstrumentCalibrationDataComponent::configuration(Properties* properties) const
{
	DataComponent::configuration(properties);
	if (!properties)
		return;
	for (const auto& [key, entry] : m_entries)
	{
		Properties* block = properties->addSubProperties("Instrument");
		block->setParam("key", key);
		block->setParam("calibration", entry.calibration);
		block->setParam("error", entry.error);
	}
}

void InstrumentCalibrationDataComponent::configure(const Properties* properties)
{
	DataComponent::configure(properties);
	if (!properties)
		return;
	// The map is built aside and swapped in, so configure replaces the entries rather than merging
	// them; a later block with the same key wins, and a block without an error keeps 0.
	std::map<std::string, Entry> entries;
	for (const Properties* block : properties->allSubProperties())
	{
		std::string key;
		Entry entry;
		if (block->name() != "Instrument" || !block->param("key", key) || !block->param("calibration", entry.calibration))
			continue;
		block->param("error", entry.error);
		entries[key] = entry;
	}
	m_entries = std::move(entries);
}

}  // namespace Kestrova
