#pragma once

#include "Host/Core/Expected.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToR.h"
#include "Source/MotionPlanning/Optimization/Constraints.h"
#include "Source/MotionPlanning/Optimization/OptimizerRunState.h"

#include <Eigen/Core>

#include <future>
#include <map>
#include <string>
#include <variant>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Minimises a differentiable scalar objective f(x), x in R^n, subject to
/// lower <= x <= upper and to constraints. The objective, the constraints and
/// the two bound vectors are held by reference and must outlive the optimiser.
///
/// Threads: everything runs on the caller's thread except solveAsync's solve,
/// which runs on a thread of its own; until its future is ready the caller may
/// only call stop (from any thread) and must not evaluate the objective or the
/// constraints elsewhere. stop reaches the solving thread through the run state.
class Optimizer
{
public:
	/// Success, or an error whose front end answers id, domain and message of an Optimizer::Error.
	using Result = Utils::Expected<std::monostate, ErrorFrontEnd>;

	/// What an asynchronous solve ends with: the result and the final point.
	struct Solution
	{
		Result result;
		Eigen::VectorXd point;
	};

	class Error : public ErrorInheritanceHelper<Error, ErrorInterface>
	{
	public:
		/// The solver ended without converging (or could not run).
		static constexpr int SolveFailed = 7;
		/// A parameter key the setter does not know, or a value the solver refuses.
		static constexpr int InvalidParameter = 8;

		Error(int id, std::string file, int line);

		std::string domain() const override;
		int id() const override;
		/// "Optimizer error <id>: <text> (<file>:<line>)", the text taken from
		/// m_errorMap, "unknown error" for ids it does not hold.
		std::string message() const override;

		/// Texts by id; none are defined, so every message reads "unknown error".
		static const std::map<int, std::string> m_errorMap;

	private:
		int m_line;
		std::string m_file;
		int m_id;
	};

	/// The bound views share the caller's storage.
	Optimizer(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
		const AbstractFunction<Eigen::VectorXd, double>& objective, const Constraints& constraints);

	virtual Result afterAddConstraintProcedure() = 0;
	/// x holds the start point on entry and the solver's final point on return,
	/// also when the result is an error.
	virtual Result solve(Eigen::Ref<Eigen::VectorXd> x) = 0;
	/// Asks a running solve (or one that solveAsync has started) to end at its
	/// next evaluation; that solve then reports an error. Changes nothing when no
	/// solve runs.
	virtual Result stop() = 0;
	virtual ~Optimizer();
	virtual Result setStringParameter(const std::string& key, const std::string& value) = 0;
	virtual Result setIntegerParameter(const std::string& key, int value) = 0;
	virtual Result setDoubleParameter(const std::string& key, double value) = 0;
	virtual Result setBoolParameter(const std::string& key, bool value) = 0;

	/// Runs solve on a new thread, starting from x; the caller's vector is never
	/// touched. The optimiser and everything it references must live until the
	/// future is ready. Throws std::system_error when no thread can be started.
	std::future<Solution> solveAsync(Eigen::VectorXd x);

protected:
	/// A result holding Optimizer::Error id raised at file:line.
	static Result failure(int id, const char* file, int line);
	/// The same, preceded by the error that caused it: the result's front end
	/// still answers the Optimizer error, and lists the cause first in messages().
	static Result failure(const ErrorInterface& cause, int id, const char* file, int line);

	const AbstractFunction<Eigen::VectorXd, double>& objective;
	const Constraints& constraints;
	/// Read only while the optimiser is being constructed: a view made from an
	/// expression refers to a temporary.
	Eigen::Ref<const Eigen::VectorXd> lowerBounds;
	Eigen::Ref<const Eigen::VectorXd> upperBounds;
	OptimizerRunState runState;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
