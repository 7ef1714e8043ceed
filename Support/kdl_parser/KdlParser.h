#pragma once

#include <string>

#include <kdl/tree.hpp>
#include <urdf_model/model.h>

namespace kdl_parser {

/// Builds a KDL tree from a parsed URDF: one segment per link below the root,
/// each carrying the joint to its parent (revolute and continuous as rotation,
/// prismatic as translation along the joint axis, others fixed), the joint
/// origin and the link's inertia. False, with a console_bridge error naming the
/// link, when the model has no root or the tree cannot take a segment.
bool treeFromUrdfModel(const urdf::ModelInterface& model, KDL::Tree& tree);
/// Parses the URDF text, then converts it; false when the text does not parse
/// or is refused (nested too deep, joints that form no tree).
bool treeFromString(const std::string& xml, KDL::Tree& tree);

}  // namespace kdl_parser
