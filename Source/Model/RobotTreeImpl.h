#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <urdf_model/model.h>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotItemMap.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Support/srdf/Model.h"

namespace Kestrova {
namespace Robotics {

/// The backend of a robot tree: keeps the parsed URDF and SRDF documents, makes the
/// comparers that order the model's maps, and declares how the front end reads
/// segments, chains and groups. Built on the loading thread, read-only afterwards.
class RobotTreeImpl
{
public:
	/// Parses both texts; throws std::runtime_error("Could not parse URDF") or
	/// std::runtime_error("Could not parse SRDF").
	RobotTreeImpl(const std::string& urdfText, const std::string& srdfText);
	RobotTreeImpl(const RobotTreeImpl&) = delete;
	RobotTreeImpl& operator=(const RobotTreeImpl&) = delete;

	/// The chain from the first name (base segment) to the second (tip segment).
	virtual std::optional<std::shared_ptr<const RobotChain>> getChain(
		const std::pair<std::string, std::string>& baseAndTip) const = 0;
	/// Every segment, in tree pre-order.
	virtual const RobotSegmentMap& getSegments() const = 0;
	/// Every planning group that could be built, in SRDF order.
	virtual const RobotItemMap<std::shared_ptr<const RobotGroup>>& getGroups() const = 0;
	virtual ~RobotTreeImpl();

	const urdf::ModelInterface& urdf() const;
	const srdf::Model& srdf() const;

	/// Orders names by their position in the table; when either name is not in it,
	/// by plain byte order. Maps must therefore only hold names of their table:
	/// mixing in other names breaks the strict ordering a map needs.
	static RobotItemComparer createComparer(std::unordered_map<std::string, int> positions);
	/// The same over the positions in the list; a repeated name keeps its first position.
	static RobotItemComparer createComparer(std::vector<std::string> names);

	/// A copy of the SRDF group of that name; empty, with an error message, when none.
	std::optional<srdf::Model::Group> getSrdfGroup(const std::string& name) const;

private:
	std::shared_ptr<urdf::ModelInterface> m_urdf;
	std::shared_ptr<srdf::Model> m_srdf;
	/// Name -> position in the SRDF group list (the first group of a name), so
	/// that resolving every subgroup of a large SRDF does not rescan the list.
	std::unordered_map<std::string, size_t> m_srdfGroupIndex;
};

}  // namespace Robotics
}  // namespace Kestrova
