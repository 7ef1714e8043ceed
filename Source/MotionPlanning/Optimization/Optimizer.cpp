/*
 * Implements the Optimizer base: its error type, the constructor that keeps references to the
 * objective, the constraints and the bound views, and the failure helpers that wrap errors in a
 * failed Result. solveAsync runs the subclass's solve on a new thread, bracketing it with the run
 * state so that a stop asked right after the call is seen.
 */
#include "Source/MotionPlanning/Optimization/Optimizer.h"

#include "Source/Common/ErrorComposition.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

const std::map<int, std::string> Optimizer::Error::m_errorMap;

Optimizer::Error::Error(int id, std::string file, int line)
	: m_line(line)
	, m_file(std::move(file))
	, m_id(id)
{}

std::string Optimizer::Error::domain() const
{
	return "Optimizer";
}

int Optimizer::Error::id() const
{
	return m_id;
}

std::string Optimizer::Error::message() const
{
	const auto text = m_errorMap.find(m_id);
	if (text != m_errorMap.end())
	{
		return fmt::format("Optimizer error {}: {} ({}:{})", m_id, text->second, m_file, m_line);
	}
	return fmt::format("Optimizer error {}: unknown error ({}:{})", m_id, m_file, m_line);
}

Optimizer::Optimizer(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
	const AbstractFunction<Eigen::VectorXd, double>& objective, const Constraints& constraints)
	: objective(objective)
	, constraints(constraints)
	, lowerBounds(lower)
	, upperBounds(upper)
{}

Optimizer::~Optimizer() = default;

std::future<Optimizer::Solution> Optimizer::solveAsync(Eigen::VectorXd x)
{
	// If std::async cannot start a thread it throws; the catch below then returns the state to
	// Idle before rethrowing.
	runState.begin();
	try
	{
		return std::async(std::launch::async, [this, point = std::move(x)]() mutable {
			// EndOfRun's destructor sets the state back to Idle whether solve returns or throws.
			struct EndOfRun
			{
				OptimizerRunState& state;
				~EndOfRun() { state.end(); }
			} endOfRun{runState};
			Result result = solve(point);
			// solve wrote the final point into point through its Ref, so the Solution carries the
			// end point, also after an error.
			return Solution{std::move(result), std::move(point)};
		});
	}
	catch (...)
	{
		runState.end();
		throw;
	}
}

Optimizer::Result Optimizer::failure(int id, const char* file, int line)
{
	return Utils::makeUnexpected(ErrorFrontEnd(std::make_unique<Error>(id, file, line)));
}

Optimizer::Result Optimizer::failure(const ErrorInterface& cause, int id, const char* file, int line)
{
	// cause | Error(...) builds a composition of the cause and the Optimizer error, which the
	// front end then owns.
	return Utils::makeUnexpected(ErrorFrontEnd(std::make_unique<ErrorComposition>(cause | Error(id, file, line))));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
