/*
 * Stores a shared list of segments and answers queries about it by linear scans. An empty chain
 * gives null bounds, empty names and -1.
 */
#include "Source/Model/RobotChain.h"

namespace Kestrova {
namespace Robotics {

RobotChain::RobotChain(const std::vector<std::shared_ptr<const RobotSegment>>& segments)
	: m_segments(segments)
{}

std::vector<std::shared_ptr<const RobotSegment>> RobotChain::segments() const
{
	// Returns a copy of the vector; the segments themselves stay shared.
	return m_segments;
}

std::pair<std::shared_ptr<const RobotSegment>, std::shared_ptr<const RobotSegment>> RobotChain::bounds() const
{
	if (m_segments.empty())
		return {};
	return {m_segments.front(), m_segments.back()};
}

std::pair<std::string, std::string> RobotChain::boundsNames() const
{
	if (m_segments.empty())
		return {};
	return {m_segments.front()->name(), m_segments.back()->name()};
}

int RobotChain::indexOfSegment(const std::string& name) const
{
	for (size_t i = 0; i < m_segments.size(); ++i)
	{
		// The first match wins, so a repeated name returns the lower index.
		if (m_segments[i]->name() == name)
			return static_cast<int>(i);
	}
	return -1;
}

std::vector<std::shared_ptr<const RobotJoint>> RobotChain::joints(bool skipFixed) const
{
	std::vector<std::shared_ptr<const RobotJoint>> result;
	result.reserve(m_segments.size());
	for (const auto& segment : m_segments)
	{
		// With skipFixed false, every segment's joint is added, fixed ones included, so the result
		// has one entry per segment.
		if (!skipFixed || segment->joint()->type() != RobotJoint::Type::Fixed)
			result.push_back(segment->joint());
	}
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
