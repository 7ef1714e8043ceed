#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace RuckigTesting {

/// An independent reference for the shortest duration of one axis, written apart
/// from the generator and solved the other way round: for a given duration T the
/// motions that end farthest forward and farthest back at the target velocity and
/// acceleration are found in closed form (every duration fixes the jerk-bang
/// shapes up to a linear or quadratic equation), and the target position is
/// reachable in T exactly when it lies between the two (the motions of one
/// duration within the limits form a convex set). The shortest duration is then
/// the first feasible point of a scan refined by bisection.
class DurationOracle
{
public:
	struct State
	{
		double p, v, a;
	};

	DurationOracle(State start, State target, double vMax, double aMax, double jMax)
		: m_start(start)
		, m_target(target)
		, m_v(vMax)
		, m_a(aMax)
		, m_j(jMax)
	{}

	/// Whether the target can be reached in exactly `duration`.
	bool feasible(double duration) const
	{
		double lowest = std::numeric_limits<double>::infinity();
		double highest = -lowest;
		const auto consider = [&](const double* t, const double* j, int n) {
			double p = 0.0;
			if (reaches(t, j, n, p))
			{
				lowest = std::min(lowest, p);
				highest = std::max(highest, p);
			}
		};
		const double T = duration;
		const double J = m_j;
		const double A = m_a;
		const double a0 = m_start.a;
		const double af = m_target.a;
		const double dv = m_target.v - m_start.v;
		for (const double s : {1.0, -1.0})
		{
			const double jerks3[3] = {s * J, -s * J, s * J};
			// Two free extrema P, Q: the duration fixes P - Q, the velocity change P + Q.
			const double m = (s * T * J + a0 - af) / 2.0;
			if (m != 0.0)
			{
				const double c = (2.0 * s * J * dv + a0 * a0 - af * af) / 2.0;
				const double P = (m + c / m) / 2.0;
				const double Q = (c / m - m) / 2.0;
				const double t[3] = {s * (P - a0) / J, s * m / J, s * (af - Q) / J};
				consider(t, jerks3, 3);
			}
			const double jerks4P[4] = {s * J, 0.0, -s * J, s * J};
			const double jerks4Q[4] = {s * J, -s * J, 0.0, s * J};
			// P held at s A; q = s Q solves q^2 - 2 A q + K J A = 0.
			{
				const double K =
					(s * dv - (2.0 * A * A - a0 * a0 + af * af) / (2.0 * J)) / A + (2.0 * A - s * a0 + s * af) / J - T;
				const double d = A * A - K * J * A;
				if (d >= 0.0)
				{
					for (const double q : {A + std::sqrt(d), A - std::sqrt(d)})
					{
						const double hold = (s * dv - (2.0 * A * A - a0 * a0 + af * af - 2.0 * q * q) / (2.0 * J)) / A;
						const double t[4] = {(A - s * a0) / J, hold, (A - q) / J, (s * af - q) / J};
						consider(t, jerks4P, 4);
					}
				}
			}
			// Q held at -s A; p = s P solves p^2 + 2 A p + K J A = 0.
			{
				const double K =
					((-a0 * a0 - 2.0 * A * A + af * af) / (2.0 * J) - s * dv) / A + (2.0 * A - s * a0 + s * af) / J - T;
				const double d = A * A - K * J * A;
				if (d >= 0.0)
				{
					for (const double p : {-A + std::sqrt(d), -A - std::sqrt(d)})
					{
						const double hold = ((2.0 * p * p - a0 * a0 - 2.0 * A * A + af * af) / (2.0 * J) - s * dv) / A;
						const double t[4] = {(p - s * a0) / J, (p + A) / J, hold, (s * af + A) / J};
						consider(t, jerks4Q, 4);
					}
				}
			}
			// Both held: the duration fixes the sum of the holds, the velocity change their difference.
			{
				const double sum = T - (4.0 * A - s * a0 + s * af) / J;
				const double difference = (s * dv - (af * af - a0 * a0) / (2.0 * J)) / A;
				const double t[5] = {
					(A - s * a0) / J, (sum + difference) / 2.0, 2.0 * A / J, (sum - difference) / 2.0, (s * af + A) / J};
				const double jerks5[5] = {s * J, 0.0, -s * J, 0.0, s * J};
				consider(t, jerks5, 5);
			}
		}
		// A cruise at either velocity limit between the two fastest velocity changes.
		for (const double cruise : {m_v, -m_v})
		{
			double t[7];
			double j[7];
			change(m_start.v, a0, cruise, 0.0, t, j);
			change(cruise, 0.0, m_target.v, af, t + 4, j + 4);
			t[3] = T - (t[0] + t[1] + t[2] + t[4] + t[5] + t[6]);
			j[3] = 0.0;
			consider(t, j, 7);
		}
		// Relative to the distance: near the shortest duration the reach grows slowly.
		const double tolerance = 1e-12 * std::abs(m_target.p - m_start.p) + 1e-16;
		const double distance = m_target.p - m_start.p;
		return lowest - tolerance <= distance && distance <= highest + tolerance;
	}

	/// The shortest feasible duration: the first feasible point of a scan over
	/// [0, limit] (with `hint` added to the scan) and bisection below it.
	double shortest(double limit, double hint, int steps = 400) const
	{
		double previous = 0.0;
		if (feasible(0.0))
			return 0.0;
		for (int i = 1; i <= steps; ++i)
		{
			double point = limit * double(i) / double(steps);
			const bool hintFirst = hint > previous && hint < point;
			if (hintFirst && feasible(hint))
				point = hint;
			else if (hintFirst)
				previous = hint;
			if (!feasible(point))
			{
				previous = point;
				continue;
			}
			double low = previous;
			double high = point;
			for (int k = 0; k < 200 && high - low > 1e-14 * high; ++k)
			{
				const double middle = 0.5 * (low + high);
				(feasible(middle) ? high : low) = middle;
			}
			return high;
		}
		return std::numeric_limits<double>::infinity();
	}

private:
	/// The fastest change from (va, aa) to (vb, ab) over one acceleration extremum.
	void change(double va, double aa, double vb, double ab, double* t, double* j) const
	{
		const double J = m_j;
		const double straight = (aa + ab) / 2.0 * std::abs(ab - aa) / J;
		const double s = vb - va >= straight ? 1.0 : -1.0;
		double peak = s * std::sqrt(std::max(0.0, s * J * (vb - va) + (aa * aa + ab * ab) / 2.0));
		double hold = 0.0;
		if (std::abs(peak) > m_a)
		{
			peak = s * m_a;
			hold = (vb - va - s * (2.0 * m_a * m_a - aa * aa - ab * ab) / (2.0 * J)) / peak;
		}
		t[0] = s * (peak - aa) / J;
		t[1] = hold;
		t[2] = s * (peak - ab) / J;
		j[0] = s * J;
		j[1] = 0.0;
		j[2] = -s * J;
	}

	/// Integrates the segments from the start; true when they are valid motion
	/// within the limits that ends at the target velocity and acceleration.
	bool reaches(const double* t, const double* j, int n, double& position) const
	{
		double p = 0.0;
		double v = m_start.v;
		double a = m_start.a;
		const double scale = 1.0 + m_v + m_a;
		for (int i = 0; i < n; ++i)
		{
			if (!(t[i] >= -1e-12))
				return false;
			const double dt = std::max(0.0, t[i]);
			if (j[i] != 0.0)
			{
				const double zero = -a / j[i];
				if (zero > 0.0 && zero < dt && std::abs(v + zero * (a + zero * j[i] / 2.0)) > m_v * (1.0 + 1e-12))
					return false;
			}
			p += dt * (v + dt * (a / 2.0 + dt * j[i] / 6.0));
			v += dt * (a + dt * j[i] / 2.0);
			const double ramped = a + dt * j[i];
			// A ramp to zero acceleration ends there exactly, or a long cruise drifts.
			a = std::abs(ramped) <= 1e-12 * (std::abs(a) + std::abs(dt * j[i])) ? 0.0 : ramped;
			if (std::abs(v) > m_v * (1.0 + 1e-12) || std::abs(a) > m_a * (1.0 + 1e-12))
				return false;
		}
		position = p;
		return std::abs(v - m_target.v) <= 1e-9 * scale && std::abs(a - m_target.a) <= 1e-9 * scale;
	}

	State m_start;
	State m_target;
	double m_v;
	double m_a;
	double m_j;
};

}  // namespace RuckigTesting
