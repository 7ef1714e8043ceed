#pragma once

#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/Optimizer.h"

#include <map>
#include <memory>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// The optimiser on NLopt's gradient-based MMA algorithm. The constraint stack
/// is split once, at construction, by constraint kind: members of kind 0 form
/// the equality group (c(x) = 0), all others the inequality group, which NLopt
/// sees through a LessThanZeroWrapper as g(x) <= 0 with a tolerance of 1e-8 per
/// row. Members pushed into the stack later are not seen.
///
/// MMA accepts no equality constraints: a stack with kind-0 members, like any
/// other registration NLopt refuses (or bounds of the wrong size), makes every
/// solve fail with error 7 and a cause that names the problem, instead of
/// solving a different problem.
///
/// A solve converges when NLopt ends with success, the stop value, or the
/// function or point tolerance; the evaluation and time limits and every NLopt
/// failure give error 7, preceded in the error's messages() by NLopt's result.
/// Without parameters a solve stops at a relative change of f below 1e-12 or
/// after 100000 evaluations.
///
/// Threads: as Optimizer. stop may be called from any thread: the solving thread
/// reads the request at its next evaluation and makes NLopt end there.
class OptimizerNLopt : public Optimizer
{
public:
	/// NLopt's result codes with NLopt's texts, domain "NLopt".
	class Error : public ErrorInheritanceHelper<Error, ErrorInterface>
	{
	public:
		Error(int id, std::string file, int line);

		std::string domain() const override;
		int id() const override;
		/// "NLopt error <code>: <text> (<file>:<line>)", "unknown error" for codes outside m_errorMap.
		std::string message() const override;

		static const std::map<int, std::string> m_errorMap;

	private:
		int m_line;
		std::string m_file;
		int m_id;
	};

	static constexpr double defaultRelativeFunctionTolerance = 1e-12;
	static constexpr int defaultMaximumEvaluations = 100000;

	/// n, the number of variables, is the objective's domain dimension; both
	/// bound vectors need n entries. NLopt copies the bounds now.
	OptimizerNLopt(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
		const AbstractFunction<Eigen::VectorXd, double>& objective, const ConstraintsStack& constraints);
	~OptimizerNLopt() override;

	OptimizerNLopt(const OptimizerNLopt&) = delete;
	OptimizerNLopt& operator=(const OptimizerNLopt&) = delete;

	/// Success; the groups are fixed at construction.
	Result afterAddConstraintProcedure() override;
	/// x needs n entries; any other size is refused with error 7 and x is left as it was.
	Result solve(Eigen::Ref<Eigen::VectorXd> x) override;
	/// Always success.
	Result stop() override;

	/// Always error 8: no string parameter exists.
	Result setStringParameter(const std::string& key, const std::string& value) override;
	/// "maxeval" (0 or less: no limit), "population", "vector_storage" (not negative); otherwise error 8.
	Result setIntegerParameter(const std::string& key, int value) override;
	/// MMA's own parameters ("inner_maxeval", "dual_algorithm", "dual_ftol_rel",
	/// "dual_ftol_abs", "dual_xtol_rel", "dual_xtol_abs", "dual_maxeval",
	/// "verbosity") and any parameter set before, then "stopval", "ftol_rel",
	/// "ftol_abs" and "ftol_maxtime" (the time limit in seconds); otherwise error 8.
	Result setDoubleParameter(const std::string& key, double value) override;
	/// Always error 8: no bool parameter exists.
	Result setBoolParameter(const std::string& key, bool value) override;

private:
	struct Impl;
	std::unique_ptr<Impl> impl;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
