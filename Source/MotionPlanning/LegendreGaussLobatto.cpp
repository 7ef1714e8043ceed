/*
 * Computes Legendre-Gauss-Lobatto nodes and weights, and barycentric interpolation tables on any
 * set of distinct nodes. Nodes come from Newton's method on q = L_(N+1) - L_(N-1), which vanishes
 * at ±1 and at the zeros of L'_N. q_and_evaluation supplies q and its derivative to that solve.
 * The barycentric weights then feed the derivative matrices and both interpolant evaluators. No
 * state is shared between calls.
 */
#include "Source/MotionPlanning/LegendreGaussLobatto.h"

#include <cmath>

namespace Kestrova::Robotics::MotionPlanning::Collocation {
namespace {

constexpr double nodeSnapDistance = 1e-9;
constexpr double newtonRelativeTolerance = 1e-9;
constexpr int newtonMaximumSteps = 100;

}  // namespace

std::array<double, 3> q_and_evaluation(double x, std::size_t N)
{
	double previous = 1.0;  // L_(k-2)
	double current = x;  // L_(k-1)
	double previousDerivative = 0.0;
	double currentDerivative = 1.0;
	for (std::size_t k = 2; k <= N; ++k)
	{
		const double kd = static_cast<double>(k);
		// Uses the recurrence k L_k = (2k-1) x L_(k-1) - (k-1) L_(k-2), and carries L'_k =
		// L'_(k-2) + (2k-1) L_(k-1) alongside it.
		const double next = ((2.0 * kd - 1.0) / kd) * x * current - ((kd - 1.0) / kd) * previous;
		const double nextDerivative = previousDerivative + (2.0 * kd - 1.0) * current;
		previous = current;
		current = next;
		previousDerivative = currentDerivative;
		currentDerivative = nextDerivative;
	}
	// current = L_N, previous = L_(N-1), previousDerivative = L'_(N-1).
	const double Nd = static_cast<double>(N);
	const double following = ((2.0 * Nd + 1.0) / (Nd + 1.0)) * x * current - (Nd / (Nd + 1.0)) * previous;
	const double q = following - previous;
	// This simplifies to (2N+1) L_N, the derivative of L_(N+1) - L_(N-1).
	const double qDerivative = ((2.0 * Nd + 1.0) * current + previousDerivative) - previousDerivative;
	return {current, qDerivative, q};
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> computeLegendreGaussLobattoPointsandWeights(std::size_t n)
{
	Eigen::VectorXd points = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
	Eigen::VectorXd weights = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
	if (n == 1)
	{
		weights[0] = 2.0;
		return {points, weights};
	}
	if (n == 2)
	{
		points << -1.0, 1.0;
		weights << 1.0, 1.0;
		return {points, weights};
	}
	if (n == 0)
	{
		return {points, weights};
	}
	const std::size_t N = n - 1;
	const double Nd = static_cast<double>(N);
	const double endWeight = 2.0 / (Nd * (Nd + 1.0));
	points[0] = -1.0;
	points[static_cast<Eigen::Index>(N)] = 1.0;
	weights[0] = endWeight;
	weights[static_cast<Eigen::Index>(N)] = endWeight;

	// pairs is floor(n/2). The loop solves for the interior nodes of the left half and mirrors
	// each one, so n = 4 solves only j = 1 and fills nodes 1 and 2.
	const std::size_t pairs = static_cast<std::size_t>((Nd + 1.0) * 0.5);
	const double c = 3.0 / (8.0 * Nd * M_PI);
	for (std::size_t j = 1; j + 1 <= pairs; ++j)
	{
		const double shifted = static_cast<double>(j) + 0.25;
		// Starting estimate for the j-th interior node from the left.
		double x = -std::cos(M_PI * shifted / Nd - c / shifted);
		for (int step = 0; step < newtonMaximumSteps; ++step)
		{
			const std::array<double, 3> evaluation = q_and_evaluation(x, N);
			const double delta = -evaluation[2] / evaluation[1];
			x += delta;
			// Stops when a step is smaller than 1e-9 relative to x, or after 100 steps, keeping
			// the last iterate either way.
			if (std::abs(delta) < newtonRelativeTolerance * std::abs(x))
			{
				break;
			}
		}
		const double legendre = q_and_evaluation(x, N)[0];
		const double weight = 2.0 / (Nd * (Nd + 1.0) * legendre * legendre);
		points[static_cast<Eigen::Index>(j)] = x;
		points[static_cast<Eigen::Index>(N - j)] = -x;
		weights[static_cast<Eigen::Index>(j)] = weight;
		weights[static_cast<Eigen::Index>(N - j)] = weight;
	}
	if (n % 2 == 1)
	{
		const double legendre = q_and_evaluation(0.0, N)[0];
		points[static_cast<Eigen::Index>(N / 2)] = 0.0;
		// Example: n = 5 gives N = 4 and L_4(0) = 3/8. The middle weight is then 2/(20 * 9/64) =
		// 32/45, and each end weight is 2/20 = 0.1.
		weights[static_cast<Eigen::Index>(N / 2)] = 2.0 / (Nd * (Nd + 1.0) * legendre * legendre);
	}
	return {points, weights};
}

Eigen::VectorXd computeBarycentricWeights(const Eigen::Ref<const Eigen::VectorXd>& x)
{
	const Eigen::Index n = x.size();
	Eigen::VectorXd w = Eigen::VectorXd::Ones(n);
	for (Eigen::Index i = 1; i < n; ++i)
	{
		for (Eigen::Index k = 0; k < i; ++k)
		{
			// Each pair (k, i) updates both products once, so the nodes must be distinct. Example:
			// x = [-1, 0, 1] gives w = [1/2, -1, 1/2].
			w[k] *= x[k] - x[i];
			w[i] *= x[i] - x[k];
		}
	}
	return w.cwiseInverse();
}

RowMajorMatrix computeDerivativeMatrix(const Eigen::Ref<const Eigen::VectorXd>& x)
{
	const Eigen::Index n = x.size();
	const Eigen::VectorXd w = computeBarycentricWeights(x);
	RowMajorMatrix D = RowMajorMatrix::Zero(n, n);
	for (Eigen::Index i = 0; i < n; ++i)
	{
		for (Eigen::Index j = 0; j < n; ++j)
		{
			if (j != i)
			{
				D(i, j) = (w[j] / w[i]) / (x[i] - x[j]);
				// The diagonal is minus the sum of the row's off-diagonal entries, so each row
				// sums to zero, as differentiating a constant requires. With x = [-1, 0, 1], row 0
				// is [-1.5, 2, -0.5].
				D(i, i) -= D(i, j);
			}
		}
	}
	return D;
}

RowMajorMatrix computeDerivativeMatrix(const Eigen::Ref<const Eigen::VectorXd>& x, std::size_t m)
{
	const Eigen::Index n = x.size();
	if (m == 0)
	{
		return RowMajorMatrix::Identity(n, n);
	}
	RowMajorMatrix D = computeDerivativeMatrix(x);
	if (m == 1)
	{
		return D;
	}
	const Eigen::VectorXd w = computeBarycentricWeights(x);
	RowMajorMatrix next(n, n);
	for (std::size_t k = 2; k <= m; ++k)
	{
		const double kd = static_cast<double>(k);
		next.setZero();
		for (Eigen::Index i = 0; i < n; ++i)
		{
			for (Eigen::Index j = 0; j < n; ++j)
			{
				if (j != i)
				{
					// Order k is built from order k-1 alone: this formula gives the off-diagonal
					// entries and the diagonal is again minus the row sum. The swap then leaves
					// the new matrix in D.
					next(i, j) = (kd / (x[i] - x[j])) * ((w[j] / w[i]) * D(i, i) - D(i, j));
					next(i, i) -= next(i, j);
				}
			}
		}
		D.swap(next);
	}
	return D;
}

double computeLagrangePolynomialEvaluation(
	const Eigen::Ref<const Eigen::VectorXd>& x, const StridedValues& f, const Eigen::Ref<const Eigen::VectorXd>& w, double t)
{
	double numerator = 0.0;
	double denominator = 0.0;
	for (Eigen::Index i = 0; i < x.size(); ++i)
	{
		// A t within 1e-9 of a node returns that node's value directly, which avoids dividing by a
		// near-zero t - x_i.
		if (std::abs(x[i] - t) < nodeSnapDistance)
		{
			return f[i];
		}
		const double term = w[i] / (t - x[i]);
		denominator += term;
		numerator += term * f[i];
	}
	return numerator / denominator;
}

double computeLagrangePolynomialDerivativeEvaluation(
	const Eigen::Ref<const Eigen::VectorXd>& x, const StridedValues& f, const Eigen::Ref<const Eigen::VectorXd>& w, double t)
{
	Eigen::Index node = -1;
	for (Eigen::Index i = 0; i < x.size(); ++i)
	{
		if (std::abs(x[i] - t) < nodeSnapDistance)
		{
			// When several nodes lie within the snap distance, the last one is used.
			node = i;
		}
	}
	if (node >= 0)
	{
		const double p = f[node];
		double sum = 0.0;
		for (Eigen::Index j = 0; j < x.size(); ++j)
		{
			if (j != node)
			{
				// At a node the derivative is the sum over j of (w_j/w_node)(f_j - f_node)/(x_node
				// - x_j), computed here with t in place of x_node.
				sum += w[j] * (p - f[j]) / (t - x[j]);
			}
		}
		return sum / -w[node];
	}
	const double p = computeLagrangePolynomialEvaluation(x, f, w, t);
	double numerator = 0.0;
	double denominator = 0.0;
	for (Eigen::Index j = 0; j < x.size(); ++j)
	{
		const double term = w[j] / (t - x[j]);
		// Away from the nodes, p'(t) is the sum of w_j (p - f_j)/(t - x_j)^2 divided by the sum of
		// w_j/(t - x_j).
		numerator += term * (p - f[j]) / (t - x[j]);
		denominator += term;
	}
	return numerator / denominator;
}

double computeLegendreGaussLobattoPointsErrorTerm(std::size_t n)
{
	const auto [X, W] = computeLegendreGaussLobattoPointsandWeights(n + 1);
	const Eigen::VectorXd Y = computeLegendreGaussLobattoPointsandWeights(n).first;
	// The products and the sum are accumulated in long double, although each difference is
	// computed as a double.
	long double sum = 1.0L;
	for (Eigen::Index i = 0; i < X.size(); ++i)
	{
		long double product = 1.0L;
		for (Eigen::Index j = 0; j < Y.size(); ++j)
		{
			const double difference = X[i] - Y[j];
			product *= difference;
		}
		sum += product * W[i];
	}
	return static_cast<double>(sum);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Collocation
