#pragma once

#include <charconv>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Kestrova {
namespace Testing {

/// The URDF and SRDF texts of a small robot that a test makes up: links (with
/// inertials and visuals where the test needs them), joints, materials and
/// groups are named once, and the texts are written from them. Positions,
/// axes, sizes and colours are given as URDF writes them ("x y z"); lengths in
/// metres, angles in radians.
///
/// Header-only, so that benchmarks that share a test's fixtures need no test
/// library.
class TestRobotDescription
{
public:
	struct Visual
	{
		/// The geometry element, e.g. <box size="…"/>.
		std::string geometry;
		std::string origin;
		std::string material;

		Visual& at(const std::string& xyz)
		{
			origin = xyz;
			return *this;
		}
		Visual& coloured(const std::string& materialName)
		{
			material = materialName;
			return *this;
		}
	};

	struct Link
	{
		std::string name;
		/// A mass (kg) with a diagonal inertia (kg·m²) about its centre; none when mass < 0.
		double mass = -1.0;
		double inertia = 0.0;
		std::string centre;
		std::deque<Visual> visuals;

		Link& inertial(double kilograms, double diagonalInertia, const std::string& centreXyz = "")
		{
			mass = kilograms;
			inertia = diagonalInertia;
			centre = centreXyz;
			return *this;
		}
		Visual& box(const std::string& size) { return visuals.emplace_back(Visual{"<box size=\"" + size + "\"/>", "", ""}); }
		/// A mesh file, with a scale ("x y z") when one is given.
		Visual& mesh(const std::string& filename, const std::string& scale = "")
		{
			std::string geometry = "<mesh filename=\"" + filename + "\"";
			if (!scale.empty())
				geometry += " scale=\"" + scale + "\"";
			return visuals.emplace_back(Visual{geometry + "/>", "", ""});
		}
	};

	struct Joint
	{
		std::string name;
		std::string type;
		std::string parent;
		std::string child;
		std::string origin;
		std::string axis = "0 0 1";
		double lower = -1.0;
		double upper = 1.0;
		double effort = 1.0;

		/// The child's frame in the parent's, a translation.
		Joint& at(const std::string& xyz)
		{
			origin = xyz;
			return *this;
		}
		Joint& along(const std::string& xyz)
		{
			axis = xyz;
			return *this;
		}
		Joint& limits(double lowest, double highest, double maximumEffort = 1.0)
		{
			lower = lowest;
			upper = highest;
			effort = maximumEffort;
			return *this;
		}
	};

	explicit TestRobotDescription(std::string name)
		: m_name(std::move(name))
	{}

	Link& link(const std::string& name) { return m_links.emplace_back(Link{name, -1.0, 0.0, "", {}}); }
	void links(std::initializer_list<const char*> names)
	{
		for (const char* name : names)
			link(name);
	}
	void material(const std::string& name, const std::string& rgba) { m_materials.emplace_back(name, rgba); }
	Joint& revolute(const std::string& name, const std::string& parent, const std::string& child)
	{
		return addJoint(name, "revolute", parent, child);
	}
	Joint& prismatic(const std::string& name, const std::string& parent, const std::string& child)
	{
		return addJoint(name, "prismatic", parent, child);
	}
	Joint& fixed(const std::string& name, const std::string& parent, const std::string& child)
	{
		return addJoint(name, "fixed", parent, child);
	}
	/// SRDF groups: a chain, or a set of links.
	void chainGroup(const std::string& name, const std::string& base, const std::string& tip)
	{
		m_groups.emplace_back(name, "<chain base_link=\"" + base + "\" tip_link=\"" + tip + "\"/>");
	}
	void linkGroup(const std::string& name, std::initializer_list<const char*> links)
	{
		std::string content;
		for (const char* link : links)
			content += "<link name=\"" + std::string(link) + "\"/>";
		m_groups.emplace_back(name, content);
	}

	std::string urdf() const
	{
		std::string text = "<?xml version=\"1.0\"?>\n<robot name=\"" + m_name + "\">\n";
		for (const auto& [name, rgba] : m_materials)
			text += "  <material name=\"" + name + "\"><color rgba=\"" + rgba + "\"/></material>\n";
		for (const Link& link : m_links)
			text += linkElement(link);
		for (const Joint& joint : m_joints)
			text += jointElement(joint);
		return text + "</robot>\n";
	}

	std::string srdf() const
	{
		std::string text = "<?xml version=\"1.0\"?>\n<robot name=\"" + m_name + "\">\n";
		for (const auto& [name, content] : m_groups)
			text += "  <group name=\"" + name + "\">" + content + "</group>\n";
		return text + "</robot>\n";
	}

private:
	Joint& addJoint(const std::string& name, const char* type, const std::string& parent, const std::string& child)
	{
		Joint& joint = m_joints.emplace_back();
		joint.name = name;
		joint.type = type;
		joint.parent = parent;
		joint.child = child;
		return joint;
	}

	/// The shortest text that reads back as the same number.
	static std::string number(double value)
	{
		char buffer[32];
		const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
		return std::string(buffer, result.ptr);
	}

	static std::string originElement(const std::string& xyz) { return xyz.empty() ? "" : "<origin xyz=\"" + xyz + "\"/>"; }

	static std::string linkElement(const Link& link)
	{
		std::string content;
		if (link.mass >= 0.0)
		{
			const std::string i = number(link.inertia);
			content += "<inertial>" + originElement(link.centre) + "<mass value=\"" + number(link.mass) + "\"/><inertia ixx=\"" +
				i + "\" iyy=\"" + i + "\" izz=\"" + i + "\" ixy=\"0\" ixz=\"0\" iyz=\"0\"/></inertial>";
		}
		for (const Visual& visual : link.visuals)
		{
			content += "<visual>" + originElement(visual.origin) + "<geometry>" + visual.geometry + "</geometry>";
			if (!visual.material.empty())
				content += "<material name=\"" + visual.material + "\"/>";
			content += "</visual>";
		}
		if (content.empty())
			return "  <link name=\"" + link.name + "\"/>\n";
		return "  <link name=\"" + link.name + "\">" + content + "</link>\n";
	}

	static std::string jointElement(const Joint& joint)
	{
		std::string text = "  <joint name=\"" + joint.name + "\" type=\"" + joint.type + "\"><parent link=\"" + joint.parent +
			"\"/><child link=\"" + joint.child + "\"/>" + originElement(joint.origin);
		if (joint.type != "fixed")
			text += "<axis xyz=\"" + joint.axis + "\"/><limit lower=\"" + number(joint.lower) + "\" upper=\"" +
				number(joint.upper) + "\" effort=\"" + number(joint.effort) + "\" velocity=\"1\"/>";
		return text + "</joint>\n";
	}

	std::string m_name;
	std::vector<std::pair<std::string, std::string>> m_materials;
	std::deque<Link> m_links;
	std::deque<Joint> m_joints;
	std::vector<std::pair<std::string, std::string>> m_groups;
};

}  // namespace Testing
}  // namespace Kestrova
