#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Kestrova {
namespace Robotics {

/// One joint of a robot tree: what it moves, how, and within which limits.
/// Built once by the robot tree and only read afterwards, from any thread.
class RobotJoint
{
public:
	enum class Type : int16_t
	{
		Fixed = 0,
		Revolute = 1,
		Prismatic = 2
	};

	/// limits: (lower, upper) in radians for revolute joints, millimetres for
	/// prismatic ones, (0, 0) for fixed ones; stored as given.
	RobotJoint(std::string name, std::string segment, std::string parent, const Type& type, std::pair<double, double> limits,
		bool passive, std::optional<std::string> mimics);

	Type type() const;
	std::string name() const;
	/// The segment (child link) that this joint moves.
	std::string segment() const;
	/// The parent segment; the root segment names itself.
	std::string parent() const;
	std::pair<double, double> limits() const;
	/// The joint this one mimics, if any.
	std::optional<std::string> mimics() const;
	/// Listed as passive in the SRDF.
	bool isPassive() const;
	/// Revolute and prismatic joints: the joints that hold a value in a joint vector.
	bool isActive() const;

private:
	std::string m_name;
	std::string m_segment;
	std::string m_parent;
	std::optional<std::string> m_mimics;
	bool m_passive;
	Type m_type;
	std::pair<double, double> m_limits;
};

}  // namespace Robotics
}  // namespace Kestrova
