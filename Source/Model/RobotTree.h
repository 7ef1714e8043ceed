#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kdl/tree.hpp>
#include <urdf_model/model.h>

#include "Host/Core/NotCopyable.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotItemMap.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotTreeImpl.h"
#include "Support/srdf/Model.h"

namespace Kestrova {
namespace Robotics {

/// The kinematic tree of one robot, parsed from its URDF and SRDF texts: segments,
/// chains and planning groups by name. Complete when constructed and read-only
/// afterwards: any number of threads may query it at once without a lock.
class RobotTree : public Utils::NotCopyable
{
public:
	/// Throws std::runtime_error when a text cannot be parsed or no KDL tree can be
	/// built from it (see RobotTreeKDL).
	RobotTree(const std::string& urdfText, const std::string& srdfText);
	~RobotTree();

	std::optional<std::shared_ptr<const RobotGroup>> group(const std::string& name) const;
	/// Every planning group that could be built, in SRDF order.
	const RobotItemMap<std::shared_ptr<const RobotGroup>>& groups() const;
	std::optional<std::shared_ptr<const RobotSegment>> segment(const std::string& name) const;
	/// Every segment, a parent before its descendants.
	const RobotSegmentMap& segments() const;
	uint32_t numSegments() const;
	/// With activeOnly the revolute and prismatic joints, else one joint per segment.
	uint32_t numJoints(bool activeOnly) const;
	std::vector<std::shared_ptr<const RobotSegment>> leafs() const;
	std::optional<std::shared_ptr<const RobotChain>> getChain(const std::string& base, const std::string& tip) const;
	/// Whether the tree connects the chain's first and last segments (the segments
	/// between are not compared); false for a null chain.
	bool isChainValid(const std::shared_ptr<const RobotChain>& chain) const;
	/// With false the URDF root link's segment; with true the segment of the link
	/// whose name sorts first, which need not be the root.
	std::shared_ptr<const RobotSegment> root(bool firstLinkByName) const;
	const KDL::Tree& tree() const;
	const urdf::ModelInterface& getUrdf() const;
	const srdf::Model& getSrdf() const;
	const RobotTreeImpl* impl() const;

private:
	std::unique_ptr<RobotTreeImpl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
