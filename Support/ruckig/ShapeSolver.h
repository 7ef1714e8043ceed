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
/// Threads: not synchronised; the thread that plans calls everything (after
/// reset, only the shapes it builds on demand change).
class ShapeSolver
{
public:
	/// A straight ramp, two orientations of four shapes with up to four roots each, two cruises.
	static constexpr std::size_t MaxProfiles = 36;

	void reset(const AxisState& start, const AxisState& target, const AxisLimits& limits);

	/// Every profile of these shapes that ends exactly on the target state; returns their number.
	std::size_t reachingTarget(ShapeProfile* profiles) const;
	/// The shortest of them (any one of equal duration). False when there is none.
	/// Cheaper than looking at all: a shape is searched only where it would beat
	/// the best found so far.
	bool fastest(ShapeProfile& profile) const;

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
		/// The distance it covers minus the distance to the target, as a polynomial
		/// in its unknown (times the unknown for the free shape), highest power first;
		/// worked out when first needed.
		std::array<double, 5> distance;
		std::size_t degree;
		bool distanceKnown;
		/// Its duration after the start ramp, likewise (linear or quadratic).
		std::array<double, 3> duration;
		std::size_t durationDegree;
	};

	/// A cruise at the velocity bound (either sign) between the two fastest changes
	/// of velocity and acceleration. Everything but the cruise's length is fixed by
	/// the start and target states, so it is worked out once per reset.
	struct Cruise
	{
		double velocity = 0.0;
		/// Whether the motion around the cruise has no negative segment.
		bool valid = false;
		/// The profile with a cruise of zero length (the cruise is segment `cruiseIndex`).
		ShapeProfile shortest;
		std::size_t cruiseIndex = 0;
		/// Time before the cruise starts.
		double timeBefore = 0.0;
	};
	/// Which lengths of cruise a profile is asked for.
	enum class CruiseLength
	{
		ReachingTarget,
		Lasting
	};

	void prepareCruise(double velocity, Cruise& cruise) const;
	/// How long the cruise lasts in the profile that reaches the target, or whose
	/// whole motion lasts `duration`; negative when there is no such profile.
	double cruiseLength(const Cruise& cruise, CruiseLength length, double duration) const;
	static void cruiseProfile(const Cruise& cruise, double cruising, ShapeProfile& profile);
	/// Whether a cruise that reaches the target is sure to be the fastest motion.
	bool cruiseIsFastest(const Cruise& cruise) const;
	/// A single ramp of the acceleration to the target's; false unless that reaches it.
	bool rampProfile(ShapeProfile& profile) const;
	/// The number of shapes, which are built when first asked for.
	std::size_t shapeCount() const;
	void buildShapes() const;
	std::size_t durations(const Shape& shape, double x, Segment* segments) const;
	/// Total duration (start ramp included) of the shape's segments at x, negative ones included.
	double durationAt(const Shape& shape, double x) const;
	/// For both orientations at once, which share most of the work; returns the degree.
	std::size_t distanceCoefficients(ShapeKind kind, double* first, double* second) const;
	/// Fills the distance polynomial of the shape, and of its other orientation.
	void learnDistance(const Shape& shape) const;
	/// False when no profile of the shape can cover the distance.
	bool mayReach(const Shape& shape, double distance) const;
	/// Narrows [low, high] to where the shape takes at most `duration` (infinity:
	/// unchanged); false when nowhere.
	bool narrowToDuration(const Shape& shape, double duration, double& low, double& high) const;
	/// Narrows [low, high] to where the shape's first and last ramps are not
	/// negative; false when nowhere.
	bool narrowToValid(const Shape& shape, double& low, double& high) const;
	/// The roots in [low, high], a part of the shape's range.
	std::size_t rootsOfDistance(const Shape& shape, double low, double high, double* roots) const;
	std::size_t rootsOfDuration(const Shape& shape, double duration, double* roots) const;
	double distanceOf(const Shape& shape, double x) const;
	double polish(const Shape& shape, double x, double distance) const;
	bool makeProfile(const Shape& shape, double x, bool checkPosition, ShapeProfile& profile) const;
	bool finish(ShapeProfile& profile, bool checkPosition) const;
	/// The acceleration a hold (zero jerk) keeps, starting from `acceleration`.
	double heldAcceleration(double acceleration) const;
	void transition(double va, double aa, double vb, double ab, Segment* segments) const;
	/// The distance covered by the three segments of a transition from (va, aa) to (vb, ab).
	static double transitionDistance(double va, double aa, double vb, double ab, const Segment* segments);

	AxisState m_start;
	AxisState m_target;
	AxisLimits m_limits;
	/// Ramp of a start acceleration beyond the limit back onto it (zero length when within).
	Segment m_brake;
	/// The state after that ramp, where the shapes start.
	AxisState m_from;
	double m_velocityBound = 0.0;
	double m_inverseJerk = 0.0;
	double m_inverseAcceleration = 0.0;
	/// At the positive and the negative velocity bound.
	std::array<Cruise, 2> m_cruises;
	/// The shapes of this start and target, with their unknown's range and the
	/// polynomials of their duration and distance: built when first needed (a
	/// cruise often settles the search without them), the distances only for the
	/// shapes searched.
	mutable std::array<Shape, 8> m_shapes;
	mutable std::size_t m_shapeCount = 0;
	mutable bool m_shapesBuilt = false;
};

}  // namespace ruckig
