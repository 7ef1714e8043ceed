#pragma once

#include "Host/Core/Log.h"
#include "Host/Core/Timer.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionBase.h"
#include "Source/MotionPlanning/Optimization/Traits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Typed layer of a function from Domain to Codomain. It keeps the two dimensions,
/// turns the type-erased calls into typed ones, and counts and times the typed
/// evaluations that go through its typed front ends.
///
/// Copies take only the dimensions: a copy starts with its own stopped timers and
/// counters at 0. Evaluations update the counters and timers without a lock, so a
/// function is evaluated by one thread at a time.
template <typename Domain, typename Codomain>
class AbstractFunctionTpl : virtual public AbstractFunctionBase
{
public:
	using DomainForm = typename Traits::RefWrapperSelector<const Domain>::type;
	using CodomainForm = typename Traits::RefWrapperSelector<Codomain>::type;
	using DomainArg = const typename Traits::ArgumentOf<DomainForm>::type&;
	using CodomainArg = typename Traits::ArgumentOf<CodomainForm>::type&;

	using AbstractFunctionBase::value;
	using AbstractFunctionBase::valueAndDifferential;

	AbstractFunctionTpl(int domainDimension, int codomainDimension)
		: domainDim(domainDimension)
		, codomainDim(codomainDimension)
	{}

	AbstractFunctionTpl(const AbstractFunctionTpl& other)
		: AbstractFunctionBase()
		, domainDim(other.domainDim)
		, codomainDim(other.codomainDim)
	{}

	AbstractFunctionTpl(AbstractFunctionTpl&& other)
		: AbstractFunctionBase()
		, domainDim(other.domainDim)
		, codomainDim(other.codomainDim)
	{}

	AbstractFunctionTpl& operator=(const AbstractFunctionTpl& other)
	{
		domainDim = other.domainDim;
		codomainDim = other.codomainDim;
		return *this;
	}

	AbstractFunctionTpl& operator=(AbstractFunctionTpl&& other)
	{
		domainDim = other.domainDim;
		codomainDim = other.codomainDim;
		return *this;
	}

	~AbstractFunctionTpl() override = default;

	int domainDimension() const override { return domainDim; }
	int codomainDimension() const override { return codomainDim; }
	int& codomainDimensionRef() override { return codomainDim; }
	int& domainDimensionRef() override { return domainDim; }
	const int& codomainDimensionRef() const override { return codomainDim; }
	const int& domainDimensionRef() const override { return domainDim; }

	bool valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const override
	{
		if (!fitsDimension(J.cols(), domainDim) || !fitsDimension(J.rows(), codomainDim))
		{
			return false;
		}
		auto [dx, dy] = getDomainAndCodomain(x, y);
		if (!dx || !dy)
		{
			return false;
		}
		return valueAndDifferentialDenseImpl(Traits::unwrap(*dx), Traits::unwrap(*dy), J);
	}

	bool valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const override
	{
		if (!fitsDimension(J.cols(), domainDim) || !fitsDimension(J.rows(), codomainDim))
		{
			return false;
		}
		auto [dx, dy] = getDomainAndCodomain(x, y);
		if (!dx || !dy)
		{
			return false;
		}
		return valueAndDifferentialSparseImpl(Traits::unwrap(*dx), Traits::unwrap(*dy), J);
	}

	bool valueImpl(AnyConstRef& x, AnyRef& y) const override
	{
		auto [dx, dy] = getDomainAndCodomain(x, y);
		if (!dx || !dy)
		{
			return false;
		}
		return valueImpl(Traits::unwrap(*dx), Traits::unwrap(*dy));
	}

	/// Typed operations that concrete functions (or the differential bases) implement.
	virtual bool valueImpl(DomainArg x, CodomainArg y) const = 0;
	virtual bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const = 0;
	virtual bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const = 0;

	/// Typed views of the two carriers, the domain first; a carrier of another type
	/// gives an empty element and a warning in the log.
	std::tuple<std::optional<DomainForm>, std::optional<CodomainForm>> getDomainAndCodomain(AnyConstRef& x, AnyRef& y) const
	{
		std::optional<DomainForm> domain = x.get<Domain>();
		std::optional<CodomainForm> codomain = y.get<Codomain>();
		if (!domain)
		{
			std::optional<std::reference_wrapper<const Any>> contained;
			if (x.typeHash() == TypeTag::of<Any>().hash)
			{
				contained = x.get<Any>();
			}
			warnTypeMismatch(
				"domain", TypeTag::of<Domain>(), x.typeName(), x.typeHash(), contained ? &contained->get() : nullptr);
		}
		if (!codomain)
		{
			std::optional<std::reference_wrapper<Any>> contained;
			if (y.typeHash() == TypeTag::of<Any>().hash)
			{
				contained = y.get<Any>();
			}
			warnTypeMismatch(
				"codomain", TypeTag::of<Codomain>(), y.typeName(), y.typeHash(), contained ? &contained->get() : nullptr);
		}
		return {std::move(domain), std::move(codomain)};
	}

	/// Typed front ends: each counts and times one typed evaluation.
	bool value(DomainArg x, CodomainArg y) const
	{
		++valueEvaluations;
		Timer::Scope timing(valueTimer);
		return valueImpl(x, y);
	}

	bool valueAndDifferential(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
	{
		++differentialEvaluations;
		Timer::Scope timing(differentialTimer);
		return valueAndDifferentialDenseImpl(x, y, J);
	}

	bool valueAndDifferential(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
	{
		++differentialEvaluations;
		Timer::Scope timing(differentialTimer);
		return valueAndDifferentialSparseImpl(x, y, J);
	}

	/// Statistics of the typed evaluations. Functions that evaluate an inner
	/// function's typed operations themselves may record them here.
	std::uint64_t valueEvaluationCount() const { return valueEvaluations; }
	std::uint64_t differentialEvaluationCount() const { return differentialEvaluations; }
	void recordValueEvaluation() const { ++valueEvaluations; }
	void recordDifferentialEvaluation() const { ++differentialEvaluations; }
	Timer& valueEvaluationTimer() const { return valueTimer; }
	Timer& differentialEvaluationTimer() const { return differentialTimer; }

protected:
	int domainDim;
	int codomainDim;
	mutable Timer valueTimer{false};
	mutable Timer differentialTimer{false};
	mutable std::uint64_t valueEvaluations = 0;
	mutable std::uint64_t differentialEvaluations = 0;

private:
	static void warnTypeMismatch(
		const char* side, const TypeTag& expected, const char* actualName, std::uint64_t actualHash, const Any* contained)
	{
		if (!Log::isAccepted(Log::Warning, ""))
		{
			return;
		}
		Log::log(Log::Warning, "",
			std::string("Incorrect value in the ") + side + "\nExpected name = " + expected.name +
				"\nActual name = " + actualName + "\nActual hash   = " + std::to_string(actualHash) +
				"\nExpected hash = " + std::to_string(expected.hash));
		if (contained)
		{
			Log::log(Log::Warning, "",
				std::string(
					"  The contained value is an Optimization::Any object\n  which contains the following type: \n  name: ") +
					contained->typeName() + "\n   hash: " + std::to_string(contained->typeHash()));
		}
	}
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
