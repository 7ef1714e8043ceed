#pragma once

#include <array>
#include <cstddef>

#include "Support/ruckig/AxisState.h"

namespace ruckig {

/// One piece of constant jerk.
struct Segment
{
	double duration = 0.0;
	double jerk = 0.0;
};

/// A candidate motion of one axis: its segments from the start state, its
/// duration and the position it ends at.
struct ShapeProfile
{
	/// A ramp back onto the acceleration limit and seven more.
	static constexpr std::size_t MaxSegments = 8;
	std::array<Segment, MaxSegments> segments{};
	std::size_t count = 0;
	double duration = 0.0;
	double position = 0.0;
};

/// Solves the shapes a fastest (or farthest-reaching) jerk-limited motion of one
/// axis can take. Between stretches held at an acceleration limit the jerk
/// switches at most twice, so without a cruise the acceleration runs from the
/// start value to a first extremum P, to a second extremum Q of the other kind
/// and on to the target value, P and Q each either free or held at the limit;
/// with a cruise at the velocity limit it runs from the start to zero and from
/// zero to the target over one extremum each. Each shape has one unknown x (the
/// span P - Q, or the free extremum, or a hold) in which every segment duration is
/// affine in x and 1/x or quadratic in x, so the distance it covers and its
/// duration are polynomials in x (times 1/x): a required distance or duration is a
/// polynomial root (degree 4 at most) and every root is found.
///
/// A start acceleration beyond the limit is first ramped onto the limit. The
/// velocity may exceed its limit only up to what the start and target states make
/// unavoidable (their velocity once the acceleration is ramped straight to zero);
/// it may then cruise at that overshoot.
///
/// Threads: not synchronised; the thread that plans calls everything (no state
/// changes after reset).
class ShapeSolver
{
public:
	/// A straight ramp, two orientations of four shapes with up to four roots each, two cruises.
	static constexpr std::size_t MaxProfiles = 36;

	void reset(const AxisState& start, const AxisState& target, const AxisLimits& limits);

	/// Every profile of these shapes that ends exactly on the target state; returns their number.
	std::size_t reachingTarget(ShapeProfile* profiles) const;

	/// The profiles of these shapes lasting `duration` and ending at the target
	/// velocity and acceleration that end farthest in the positive and in the
	/// negative direction. False when there is none.
	bool extremesAt(double duration, ShapeProfile& farthest, ShapeProfile& nearest) const;

private:
	enum class ShapeKind
	{
		Free,
		FirstHeld,
		SecondHeld,
		BothHeld
	};

	/// One shape of one orientation: s = 1 when the first extremum is a maximum.
	/// Its unknown lies in [low, high].
	struct Shape
	{
		ShapeKind kind;
		double s;
		double low;
		double high;
	};

	enum class Equation
	{
		Distance,
		Duration
	};

	std::size_t buildShapes(std::array<Shape, 8>& shapes) const;
	std::size_t durations(const Shape& shape, double x, Segment* segments) const;
	std::size_t coefficients(const Shape& shape, Equation equation, double value, double* c) const;
	std::size_t solve(const Shape& shape, Equation equation, double value, double* roots) const;
	double distanceOf(const Shape& shape, double x) const;
	double polish(const Shape& shape, double x, double distance) const;
	bool makeProfile(const Shape& shape, double x, bool checkPosition, ShapeProfile& profile) const;
	bool cruiseProfile(double cruise, double duration, bool fixedDuration, ShapeProfile& profile) const;
	bool finish(ShapeProfile& profile, bool checkPosition) const;
	void transition(double va, double aa, double vb, double ab, Segment* segments) const;

	AxisState m_start;
	AxisState m_target;
	AxisLimits m_limits;
	/// Ramp of a start acceleration beyond the limit back onto it (zero length when within).
	Segment m_brake;
	/// The state after that ramp, where the shapes start.
	AxisState m_from;
	double m_velocityBound = 0.0;
};

}  // namespace ruckig
