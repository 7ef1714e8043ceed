#include "Source/MotionPlanning/Optimization/OptimizerNLopt.h"

#include "Host/Core/Log.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/MotionPlanning/Optimization/LessThanZeroWrapper.h"

#include <fmt/format.h>
#include <nlopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

namespace {

constexpr double constraintTolerance = 1e-8;
/// How far a converged point may break a constraint row before the solve counts
/// as failed: MMA can end a little outside the tolerance it was given.
constexpr double feasibilityTolerance = 1e-6;
/// Rows beyond this (from bounds written as +-1e300 or +-DBL_MAX rather than
/// +-infinity) stand for no bound at all.
constexpr double unboundedRow = 1e100;

/// MMA's own parameters. NLopt accepts any name in nlopt_set_param but answers
/// nlopt_has_param only for names set before, so the names are listed here.
constexpr std::array<const char*, 8> algorithmParameters = {"inner_maxeval", "dual_algorithm", "dual_ftol_rel", "dual_ftol_abs",
	"dual_xtol_rel", "dual_xtol_abs", "dual_maxeval", "verbosity"};

bool isAlgorithmParameter(const std::string& key)
{
	for (const char* name : algorithmParameters)
	{
		if (key == name)
		{
			return true;
		}
	}
	return false;
}

bool isConvergence(nlopt_result result)
{
	return result == NLOPT_SUCCESS || result == NLOPT_STOPVAL_REACHED || result == NLOPT_FTOL_REACHED ||
		result == NLOPT_XTOL_REACHED;
}

}  // namespace

const std::map<int, std::string> OptimizerNLopt::Error::m_errorMap = {
	{-1, "generic failure code"},
	{-2, "invalid arguments"},
	{-3, "out of memory"},
	{-4, "roundoff limited"},
	{-5, "forced stop"},
	{-6, "not a result, just the number of possible failures"},
	{1, "generic success code"},
	{2, "stop value reached"},
	{3, "ftol reached"},
	{4, "xtol reached"},
	{5, "max eval reached"},
	{6, "max time reached"},
	{7, "not a result, just the number of possible successes"},
};

OptimizerNLopt::Error::Error(int id, std::string file, int line)
	: m_line(line)
	, m_file(std::move(file))
	, m_id(id)
{}

std::string OptimizerNLopt::Error::domain() const
{
	return "NLopt";
}

int OptimizerNLopt::Error::id() const
{
	return m_id;
}

std::string OptimizerNLopt::Error::message() const
{
	const auto text = m_errorMap.find(m_id);
	if (text != m_errorMap.end())
	{
		return fmt::format("NLopt error {}: {} ({}:{})", m_id, text->second, m_file, m_line);
	}
	return fmt::format("NLopt error {}: unknown error ({}:{})", m_id, m_file, m_line);
}

/// The NLopt problem and the groups its callbacks evaluate. The callbacks run on
/// the solving thread; they read the run state to honour a stop asked from
/// another thread, and force NLopt to stop from that same thread.
struct OptimizerNLopt::Impl
{
	Impl(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
		const AbstractFunction<Eigen::VectorXd, double>& objective, const ConstraintsStack& constraints,
		const OptimizerRunState& runState);
	~Impl();

	Impl(const Impl&) = delete;
	Impl& operator=(const Impl&) = delete;

	/// Keeps the first registration that went wrong; solve reports it.
	void recordSetupFailure(std::string problem);
	void registerBounds(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper);
	void registerConstraints();
	/// Makes the running nlopt_optimize end with its forced-stop result.
	void forceTermination(const char* reason);
	/// True when the solve must not go on: a stop was asked for, or it is ending already.
	bool mustStop();
	/// The largest amount by which x breaks a constraint row (0 when it breaks none).
	double largestViolation(const Eigen::VectorXd& x);

	static double objectiveCallback(unsigned n, const double* x, double* gradient, void* data);
	static void equalityCallback(unsigned m, double* result, unsigned n, const double* x, double* gradient, void* data);
	static void inequalityCallback(unsigned m, double* result, unsigned n, const double* x, double* gradient, void* data);

	const AbstractFunction<Eigen::VectorXd, double>* objective;
	const ConstraintsStack* constraints;
	ConstraintsStack equalityGroup;
	ConstraintsStack inequalityGroup;
	std::unique_ptr<LessThanZeroWrapper> inequalityWrapper;
	nlopt_opt handle = nullptr;
	std::vector<double> equalityTolerances;
	std::vector<double> inequalityTolerances;
	const OptimizerRunState& runState;
	int dimension;
	std::optional<std::string> setupFailure;
};

OptimizerNLopt::Impl::Impl(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
	const AbstractFunction<Eigen::VectorXd, double>& objective, const ConstraintsStack& constraints,
	const OptimizerRunState& runState)
	: objective(&objective)
	, constraints(&constraints)
	, equalityGroup(ConstraintsStack::createEmpty())
	, inequalityGroup(ConstraintsStack::createEmpty())
	, runState(runState)
	, dimension(objective.domainDimension())
{
	handle = nlopt_create(NLOPT_LD_MMA, static_cast<unsigned>(std::max(dimension, 0)));
	if (!handle)
	{
		// NLopt fails to create a problem of a valid algorithm only when it runs out of memory.
		throw std::bad_alloc();
	}
	registerBounds(lower, upper);
	if (nlopt_set_min_objective(handle, &Impl::objectiveCallback, this) != NLOPT_SUCCESS)
	{
		recordSetupFailure(fmt::format("NLopt refused the objective: {}", nlopt_get_errmsg(handle)));
	}
	// NLopt's own defaults stop nothing: every tolerance is 0 and there is no evaluation limit.
	nlopt_set_ftol_rel(handle, defaultRelativeFunctionTolerance);
	nlopt_set_maxeval(handle, defaultMaximumEvaluations);
	registerConstraints();
}

OptimizerNLopt::Impl::~Impl()
{
	nlopt_destroy(handle);
}

void OptimizerNLopt::Impl::recordSetupFailure(std::string problem)
{
	if (!setupFailure)
	{
		setupFailure = std::move(problem);
	}
}

void OptimizerNLopt::Impl::registerBounds(
	const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper)
{
	if (lower.size() != dimension || upper.size() != dimension)
	{
		recordSetupFailure(fmt::format("The bounds have {} lower and {} upper entries, but the objective takes {} variables",
			lower.size(), upper.size(), dimension));
		return;
	}
	// NLopt copies the bounds, so the views may refer to temporaries.
	if (nlopt_set_lower_bounds(handle, lower.data()) != NLOPT_SUCCESS ||
		nlopt_set_upper_bounds(handle, upper.data()) != NLOPT_SUCCESS)
	{
		recordSetupFailure(fmt::format("NLopt refused the bounds: {}", nlopt_get_errmsg(handle)));
	}
}

void OptimizerNLopt::Impl::registerConstraints()
{
	for (const Constraints& member : constraints->constraints())
	{
		if (member.constraintKind() == Constraints::Equality)
		{
			equalityGroup.push_back(member);
		}
		else
		{
			inequalityGroup.push_back(member);
		}
	}
	inequalityWrapper = std::make_unique<LessThanZeroWrapper>(inequalityGroup);

	const int equalityRows = equalityGroup.codomainDimension();
	if (equalityRows != 0)
	{
		equalityTolerances.assign(static_cast<std::size_t>(equalityRows), constraintTolerance);
		const nlopt_result added = nlopt_add_equality_mconstraint(
			handle, static_cast<unsigned>(equalityRows), &Impl::equalityCallback, this, equalityTolerances.data());
		if (added != NLOPT_SUCCESS)
		{
			recordSetupFailure(fmt::format("NLopt refused the {} equality constraint rows ({}); MMA accepts no equality "
										   "constraints, so state them with equal lower and upper bounds instead",
				equalityRows, nlopt_get_errmsg(handle)));
		}
	}
	const int inequalityRows = inequalityWrapper->codomainDimension();
	if (inequalityRows != 0)
	{
		inequalityTolerances.assign(static_cast<std::size_t>(inequalityRows), constraintTolerance);
		const nlopt_result added = nlopt_add_inequality_mconstraint(
			handle, static_cast<unsigned>(inequalityRows), &Impl::inequalityCallback, this, inequalityTolerances.data());
		if (added != NLOPT_SUCCESS)
		{
			recordSetupFailure(
				fmt::format("NLopt refused the {} inequality constraint rows: {}", inequalityRows, nlopt_get_errmsg(handle)));
		}
	}
}

void OptimizerNLopt::Impl::forceTermination(const char* reason)
{
	if (reason)
	{
		Log::log(Log::Info, "", reason);
	}
	Log::log(Log::Error, "", "forced termination");
	nlopt_force_stop(handle);
}

bool OptimizerNLopt::Impl::mustStop()
{
	if (nlopt_get_force_stop(handle) != 0)
	{
		return true;
	}
	if (runState.isStopRequested())
	{
		nlopt_force_stop(handle);
		return true;
	}
	return false;
}

double OptimizerNLopt::Impl::largestViolation(const Eigen::VectorXd& x)
{
	const int size = static_cast<int>(x.size());
	double largest = 0.0;
	Eigen::VectorXd rows(equalityGroup.codomainDimension());
	if (rows.size() > 0 && equalityGroup.value(x.data(), size, rows.data(), static_cast<int>(rows.size())))
		largest = std::max(largest, rows.lpNorm<Eigen::Infinity>());
	rows.resize(inequalityWrapper->codomainDimension());
	if (rows.size() > 0 && inequalityWrapper->value(x.data(), size, rows.data(), static_cast<int>(rows.size())))
		largest = std::max(largest, rows.maxCoeff());
	// A row that cannot be evaluated or is not a number breaks its constraint.
	return std::isnan(largest) ? HUGE_VAL : largest;
}

double OptimizerNLopt::Impl::objectiveCallback(unsigned n, const double* x, double* gradient, void* data)
{
	Impl& impl = *static_cast<Impl*>(data);
	// A value NLopt can never take for an improvement, should it look at it.
	constexpr double unusable = HUGE_VAL;
	if (impl.mustStop())
	{
		return unusable;
	}
	double f = 0.0;
	const int size = static_cast<int>(n);
	try
	{
		const bool evaluated =
			gradient ? impl.objective->valueAndDifferential(x, size, f, gradient) : impl.objective->value(x, size, f);
		if (evaluated)
		{
			return f;
		}
		impl.forceTermination(nullptr);
	}
	catch (const std::exception& e)
	{
		// An exception must not unwind through NLopt's C frames.
		impl.forceTermination(e.what());
	}
	return unusable;
}

void OptimizerNLopt::Impl::equalityCallback(unsigned m, double* result, unsigned n, const double* x, double* gradient, void* data)
{
	Impl& impl = *static_cast<Impl*>(data);
	if (impl.mustStop())
	{
		return;
	}
	try
	{
		const int rows = static_cast<int>(m);
		const int size = static_cast<int>(n);
		const bool evaluated = gradient ? impl.equalityGroup.valueAndDifferential(x, size, result, rows, gradient)
										: impl.equalityGroup.value(x, size, result, rows);
		if (!evaluated)
		{
			impl.forceTermination(nullptr);
		}
	}
	catch (const std::exception& e)
	{
		impl.forceTermination(e.what());
	}
}

void OptimizerNLopt::Impl::inequalityCallback(
	unsigned m, double* result, unsigned n, const double* x, double* gradient, void* data)
{
	Impl& impl = *static_cast<Impl*>(data);
	if (impl.mustStop())
	{
		return;
	}
	const int rows = static_cast<int>(m);
	const int size = static_cast<int>(n);
	try
	{
		const bool evaluated = gradient ? impl.inequalityWrapper->valueAndDifferential(x, size, result, rows, gradient)
										: impl.inequalityWrapper->value(x, size, result, rows);
		if (!evaluated)
		{
			impl.forceTermination(nullptr);
			return;
		}
	}
	catch (const std::exception& e)
	{
		impl.forceTermination(e.what());
		return;
	}
	// An infinite or huge bound gives the row -infinity or a huge negative value,
	// which holds for every x. MMA does not take such a value: it then disregards
	// the other rows too and ends with a point that violates them. The row becomes
	// a constant that never binds.
	for (int row = 0; row < rows; ++row)
	{
		if (result[row] <= -unboundedRow)
		{
			result[row] = -1.0;
			if (gradient)
			{
				std::fill(gradient + static_cast<std::ptrdiff_t>(row) * size,
					gradient + static_cast<std::ptrdiff_t>(row + 1) * size, 0.0);
			}
		}
	}
}

OptimizerNLopt::OptimizerNLopt(const Eigen::Ref<const Eigen::VectorXd>& lower, const Eigen::Ref<const Eigen::VectorXd>& upper,
	const AbstractFunction<Eigen::VectorXd, double>& objective, const ConstraintsStack& constraints)
	: Optimizer(lower, upper, objective, constraints)
	, impl(std::make_unique<Impl>(lower, upper, objective, constraints, runState))
{}

OptimizerNLopt::~OptimizerNLopt() = default;

Optimizer::Result OptimizerNLopt::afterAddConstraintProcedure()
{
	return Result();
}

Optimizer::Result OptimizerNLopt::solve(Eigen::Ref<Eigen::VectorXd> x)
{
	if (impl->setupFailure)
	{
		return failure(
			SimpleErrorMessage(*impl->setupFailure, __FILE__, __LINE__), Optimizer::Error::SolveFailed, __FILE__, __LINE__);
	}
	if (x.size() != impl->dimension)
	{
		return failure(SimpleErrorMessage(fmt::format("The start point has {} entries, but the objective takes {} variables",
											  x.size(), impl->dimension),
						   __FILE__, __LINE__),
			Optimizer::Error::SolveFailed, __FILE__, __LINE__);
	}
	runState.begin();
	nlopt_set_force_stop(impl->handle, 0);
	double minimum = 0.0;
	const nlopt_result outcome = nlopt_optimize(impl->handle, x.data(), &minimum);
	runState.end();
	if (isConvergence(outcome))
	{
		const double violation = impl->largestViolation(x);
		if (violation <= feasibilityTolerance)
		{
			return Result();
		}
		return failure(SimpleErrorMessage(fmt::format("NLopt reported convergence at a point that breaks a constraint "
													  "by {} (more than {})",
											  violation, feasibilityTolerance),
						   __FILE__, __LINE__),
			Optimizer::Error::SolveFailed, __FILE__, __LINE__);
	}
	return failure(Error(outcome, __FILE__, __LINE__), Optimizer::Error::SolveFailed, __FILE__, __LINE__);
}

Optimizer::Result OptimizerNLopt::stop()
{
	runState.requestStop();
	return Result();
}

Optimizer::Result OptimizerNLopt::setStringParameter(const std::string& key, const std::string&)
{
	return failure(SimpleErrorMessage(fmt::format("There is no string parameter \"{}\"", key), __FILE__, __LINE__),
		Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
}

Optimizer::Result OptimizerNLopt::setBoolParameter(const std::string& key, bool)
{
	return failure(SimpleErrorMessage(fmt::format("There is no bool parameter \"{}\"", key), __FILE__, __LINE__),
		Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
}

Optimizer::Result OptimizerNLopt::setIntegerParameter(const std::string& key, int value)
{
	nlopt_result set = NLOPT_INVALID_ARGS;
	if (key == "maxeval")
	{
		set = nlopt_set_maxeval(impl->handle, value);
	}
	else if (key == "population" || key == "vector_storage")
	{
		if (value < 0)
		{
			return failure(
				SimpleErrorMessage(fmt::format("The parameter \"{}\" cannot be negative ({})", key, value), __FILE__, __LINE__),
				Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
		}
		set = key == "population" ? nlopt_set_population(impl->handle, static_cast<unsigned>(value))
								  : nlopt_set_vector_storage(impl->handle, static_cast<unsigned>(value));
	}
	else
	{
		return failure(SimpleErrorMessage(fmt::format("There is no integer parameter \"{}\"", key), __FILE__, __LINE__),
			Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
	}
	if (set != NLOPT_SUCCESS)
	{
		return failure(Error(set, __FILE__, __LINE__), Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
	}
	return Result();
}

Optimizer::Result OptimizerNLopt::setDoubleParameter(const std::string& key, double value)
{
	nlopt_result set = NLOPT_INVALID_ARGS;
	if (nlopt_has_param(impl->handle, key.c_str()) || isAlgorithmParameter(key))
	{
		set = nlopt_set_param(impl->handle, key.c_str(), value);
	}
	else if (key == "stopval")
	{
		set = nlopt_set_stopval(impl->handle, value);
	}
	else if (key == "ftol_rel")
	{
		set = nlopt_set_ftol_rel(impl->handle, value);
	}
	else if (key == "ftol_abs")
	{
		set = nlopt_set_ftol_abs(impl->handle, value);
	}
	else if (key == "ftol_maxtime")
	{
		set = nlopt_set_maxtime(impl->handle, value);
	}
	else
	{
		return failure(SimpleErrorMessage(fmt::format("There is no double parameter \"{}\"", key), __FILE__, __LINE__),
			Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
	}
	if (set != NLOPT_SUCCESS)
	{
		return failure(Error(set, __FILE__, __LINE__), Optimizer::Error::InvalidParameter, __FILE__, __LINE__);
	}
	return Result();
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
