/*
 * Holds the tracker id, serial and display name of one tracked instrument.
 */
#pragma once

#include <string>

namespace Kestrova {

/// Identifies one tracked instrument of a tracking device.
class TrackerID
{
public:
	TrackerID() = default;
	TrackerID(std::string id, std::string serial = "", std::string name = "")
		: m_id(std::move(id))
		, m_serial(std::move(serial))
		, m_name(std::move(name))
	{}

	const std::string& id() const { return m_id; }
	const std::string& serial() const { return m_serial; }
	const std::string& name() const { return m_name; }
	void setName(const std::string& name) { m_name = name; }

	// The name is left out of equality: two ids with the same id and serial but different names
	// compare equal.
	bool operator==(const TrackerID& other) const { return m_id == other.m_id && m_serial == other.m_serial; }
	bool operator!=(const TrackerID& other) const { return !(*this == other); }

private:
	std::string m_id;
	std::string m_serial;
	std::string m_name;
};

}  // namespace Kestrova
