#pragma once

#include <random>

#include <Eigen/Core>

namespace TRAC_IK {

/// The box of allowed joint values (radians, metres for prismatic joints).
/// An infinite side means the joint is unbounded on that side.
class JointLimits
{
public:
	JointLimits() = default;
	JointLimits(Eigen::VectorXd lower, Eigen::VectorXd upper);

	/// Same size, no NaN, and lower <= upper everywhere.
	bool isValid() const;
	int size() const { return static_cast<int>(m_lower.size()); }

	const Eigen::VectorXd& lower() const { return m_lower; }
	const Eigen::VectorXd& upper() const { return m_upper; }

	void clamp(Eigen::VectorXd& q) const;
	/// A uniform sample; an unbounded side is replaced by one turn from the other side
	/// (or by -pi..pi when both sides are open), since restarts only need variety.
	void sample(std::mt19937_64& generator, Eigen::VectorXd& q) const;

private:
	Eigen::VectorXd m_lower;
	Eigen::VectorXd m_upper;
};

}  // namespace TRAC_IK
