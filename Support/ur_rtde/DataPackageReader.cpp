/*
 * Decodes each payload into a scratch copy and copies it to the caller's values only after the
 * layout, finiteness and timestamp checks all pass. The newest accepted timestamp is kept per
 * reader, which means per connection.
 */
#include "Support/ur_rtde/DataPackageReader.h"

#include <algorithm>

#include "Support/ur_rtde/ProtocolError.h"

namespace ur_rtde {

DataPackageReader::DataPackageReader(OutputRecipe recipe)
	: m_recipe(std::move(recipe))
	, m_hasTimestamp(std::find(m_recipe.names().begin(), m_recipe.names().end(), "timestamp") != m_recipe.names().end())
{}

DataPackageReader::Result DataPackageReader::read(const uint8_t* payload, size_t size, RobotState::Values& values)
{
	// Decoding into a copy is what leaves the caller's values untouched when a package is refused.
	m_scratch = values;
	try
	{
		m_recipe.decode(payload, size, m_scratch);
	}
	catch (const ProtocolError& error)
	{
		return {Verdict::WrongLayout, error.what()};
	}
	if (const std::string* name = m_recipe.firstNonFinite(m_scratch))
		return {Verdict::NotFinite, "RTDE data package whose " + *name + " is not a finite number; the package was dropped"};
	// Checked only when the recipe has a timestamp and something was accepted; an equal timestamp
	// passes. Example: newest 12.5 s, package 12.4 s: refused, and the newest stays 12.5.
	if (m_hasTimestamp && m_acceptedAny && m_scratch.timestamp < m_newestTimestamp)
		return {Verdict::TimeWentBack,
			"RTDE data package with the timestamp " + std::to_string(m_scratch.timestamp) + " s after " +
				std::to_string(m_newestTimestamp) +
				" s: the controller's clock went backwards (a restart needs a new connection); the package was dropped"};
	m_newestTimestamp = m_scratch.timestamp;
	m_acceptedAny = true;
	values = m_scratch;
	return {};
}

}  // namespace ur_rtde
