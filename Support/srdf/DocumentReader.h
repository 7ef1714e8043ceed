#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <tinyxml2.h>
#include <urdf_model/model.h>

#include "Support/srdf/Model.h"

namespace srdf {

/// Reads the elements of an SRDF <robot> element, one kind per call and in
/// document order, checking them against the URDF. What does not fit is left
/// out with a console_bridge warning that names the element and the reason.
/// Reads only: the document and the URDF model must outlive the reader.
class DocumentReader
{
public:
	DocumentReader(const urdf::ModelInterface& urdf, const tinyxml2::XMLElement& robot);

	/// The robot's name; empty when the document gives none.
	std::string robotName() const;
	std::vector<Model::VirtualJoint> virtualJoints() const;
	/// Later groups of a name already seen, and groups whose subgroups do not
	/// resolve, are left out.
	std::vector<Model::Group> groups() const;
	/// States of the given groups whose joints are URDF joints or the given virtual joints.
	std::vector<Model::GroupState> groupStates(
		const std::set<std::string>& groups, const std::set<std::string>& virtualJoints) const;
	std::vector<Model::EndEffector> endEffectors(const std::set<std::string>& groups) const;
	std::vector<Model::PassiveJoint> passiveJoints(const std::set<std::string>& virtualJoints) const;
	std::vector<Model::CollisionPair> disabledCollisionPairs() const;

private:
	std::optional<Model::GroupState> readGroupState(const tinyxml2::XMLElement& element, const std::set<std::string>& groups,
		const std::set<std::string>& virtualJoints) const;
	std::optional<Model::EndEffector> readEndEffector(
		const tinyxml2::XMLElement& element, const std::set<std::string>& groups) const;

	const urdf::ModelInterface& m_urdf;
	const tinyxml2::XMLElement& m_robot;
};

}  // namespace srdf
