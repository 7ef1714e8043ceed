/*
 * Front end of the robot tree: every query is forwarded to the RobotTreeKDL made in the
 * constructor, which parses both texts and owns the segments, groups and chains. Counts and leaf
 * lists are read off the segment map that backend returns.
 */
#include "Source/Model/RobotTree.h"

#include "Source/Model/RobotTreeKDL.h"

namespace Kestrova {
namespace Robotics {

// Parse or build failures throw from here, before any RobotTree exists.
RobotTree::RobotTree(const std::string& urdfText, const std::string& srdfText)
	: m_impl(std::make_unique<RobotTreeKDL>(urdfText, srdfText))
{}

RobotTree::~RobotTree() = default;

std::optional<std::shared_ptr<const RobotGroup>> RobotTree::group(const std::string& name) const
{
	return groups().item(name);
}

const RobotItemMap<std::shared_ptr<const RobotGroup>>& RobotTree::groups() const
{
	return m_impl->getGroups();
}

std::optional<std::shared_ptr<const RobotSegment>> RobotTree::segment(const std::string& name) const
{
	return segments().item(name);
}

const RobotSegmentMap& RobotTree::segments() const
{
	return m_impl->getSegments();
}

uint32_t RobotTree::numSegments() const
{
	return static_cast<uint32_t>(segments().size());
}

uint32_t RobotTree::numJoints(bool activeOnly) const
{
	// With activeOnly false this counts one joint per segment, so it matches numSegments.
	return static_cast<uint32_t>(segments().joints(activeOnly).size());
}

std::vector<std::shared_ptr<const RobotSegment>> RobotTree::leafs() const
{
	return segments().leafs();
}

std::optional<std::shared_ptr<const RobotChain>> RobotTree::getChain(const std::string& base, const std::string& tip) const
{
	return m_impl->getChain({base, tip});
}

bool RobotTree::isChainValid(const std::shared_ptr<const RobotChain>& chain) const
{
	if (!chain)
		return false;
	// Rebuilds the chain from its end names on every call; only whether one comes back is used.
	return m_impl->getChain(chain->boundsNames()).has_value();
}

std::shared_ptr<const RobotSegment> RobotTree::root(bool firstLinkByName) const
{
	const auto& urdfModel = getUrdf();
	// links_ is a std::map keyed by link name, so its first entry is the name that sorts first;
	// value_or turns a name with no segment into null.
	const std::string name = firstLinkByName ? urdfModel.links_.begin()->first : urdfModel.getRoot()->name;
	return segment(name).value_or(nullptr);
}

const KDL::Tree& RobotTree::tree() const
{
	// The downcast holds because the constructor only ever stores a RobotTreeKDL.
	return static_cast<const RobotTreeKDL&>(*m_impl).tree();
}

const urdf::ModelInterface& RobotTree::getUrdf() const
{
	return m_impl->urdf();
}

const srdf::Model& RobotTree::getSrdf() const
{
	return m_impl->srdf();
}

const RobotTreeImpl* RobotTree::impl() const
{
	return m_impl.get();
}

}  // namespace Robotics
}  // namespace Kestrova
