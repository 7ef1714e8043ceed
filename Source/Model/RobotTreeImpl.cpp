#include "Source/Model/RobotTreeImpl.h"

#include <stdexcept>

#include <urdf_parser/urdf_parser.h>

#include "Host/Core/Log.h"
#include "Source/Model/UrdfTreeCheck.h"

namespace Kestrova {
namespace Robotics {

namespace {

// Links own their child links and joints through shared pointers. The URDF parser
// accepts a joint loop (a link that is its own child), whose cycle would keep those
// links alive forever; nobody else owns the model, so the links are cut apart
// before it is released.
void cutLinkCycles(urdf::ModelInterface& model)
{
	for (auto& link : model.links_)
	{
		link.second->child_links.clear();
		link.second->child_joints.clear();
	}
}

std::shared_ptr<urdf::ModelInterface> parseUrdf(const std::string& urdfText)
{
	if (const auto problem = urdfJointStructureProblem(urdfText))
	{
		if (Log::isAccepted(Log::Warning, "RobotTreeImpl"))
			Log::log(Log::Warning, "RobotTreeImpl", "The URDF joints do not form a tree: " + *problem);
		return nullptr;
	}
	return urdf::parseURDF(urdfText);
}

}  // namespace

RobotTreeImpl::RobotTreeImpl(const std::string& urdfText, const std::string& srdfText)
	: m_urdf(parseUrdf(urdfText))
{
	if (!m_urdf)
		throw std::runtime_error("Could not parse URDF");
	srdf::Model srdfModel;
	if (!srdfModel.initString(*m_urdf, srdfText))
	{
		cutLinkCycles(*m_urdf);
		throw std::runtime_error("Could not parse SRDF");
	}
	m_srdf = std::make_shared<srdf::Model>(std::move(srdfModel));
}

RobotTreeImpl::~RobotTreeImpl()
{
	cutLinkCycles(*m_urdf);
}

const urdf::ModelInterface& RobotTreeImpl::urdf() const
{
	return *m_urdf;
}

const srdf::Model& RobotTreeImpl::srdf() const
{
	return *m_srdf;
}

RobotItemComparer RobotTreeImpl::createComparer(std::unordered_map<std::string, int> positions)
{
	return [positions = std::move(positions)](const std::string& a, const std::string& b) {
		const auto positionOfA = positions.find(a);
		const auto positionOfB = positions.find(b);
		if (positionOfA == positions.end() || positionOfB == positions.end())
			return a < b;
		return positionOfA->second < positionOfB->second;
	};
}

RobotItemComparer RobotTreeImpl::createComparer(std::vector<std::string> names)
{
	std::unordered_map<std::string, int> positions;
	for (size_t i = 0; i < names.size(); ++i)
		positions.emplace(names[i], static_cast<int>(i));
	return createComparer(std::move(positions));
}

std::optional<srdf::Model::Group> RobotTreeImpl::getSrdfGroup(const std::string& name) const
{
	for (const auto& group : m_srdf->getGroups())
	{
		if (group.name_ == name)
			return group;
	}
	if (Log::isAccepted(Log::Error, ""))
		Log::log(Log::Error, "", "This should never happen: SRDF groups and subgroups should be in sync.");
	return std::nullopt;
}

}  // namespace Robotics
}  // namespace Kestrova
