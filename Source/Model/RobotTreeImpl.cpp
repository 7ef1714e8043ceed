#include "Source/Model/RobotTreeImpl.h"

#include <memory>
#include <stdexcept>

#include "Host/Core/Log.h"
#include "Support/urdf_text/UrdfText.h"

namespace {
const char* const logCategory = "RobotTreeImpl";
}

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
	std::string problem;
	auto model = urdf_text::parse(urdfText, &problem);
	if (!problem.empty())
		Log::log(Log::Warning, logCategory, problem);
	return model;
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
	const auto& groups = m_srdf->getGroups();
	for (size_t i = 0; i < groups.size(); ++i)
		m_srdfGroupIndex.emplace(groups[i].name_, i);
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
	// Every copy of a map copies its comparer; sharing the immutable table keeps
	// those copies cheap, where a table per copy grows with the square of the
	// number of groups of a deeply nested SRDF.
	auto table = std::make_shared<const std::unordered_map<std::string, int>>(std::move(positions));
	return [table = std::move(table)](const std::string& a, const std::string& b) {
		const auto positionOfA = table->find(a);
		const auto positionOfB = table->find(b);
		if (positionOfA == table->end() || positionOfB == table->end())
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
	const auto found = m_srdfGroupIndex.find(name);
	if (found != m_srdfGroupIndex.end())
		return m_srdf->getGroups()[found->second];
	if (Log::isAccepted(Log::Error, ""))
		Log::log(Log::Error, "", "This should never happen: SRDF groups and subgroups should be in sync.");
	return std::nullopt;
}

}  // namespace Robotics
}  // namespace Kestrova
