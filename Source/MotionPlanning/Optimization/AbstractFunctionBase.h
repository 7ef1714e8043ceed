#pragma once

#include "Source/MotionPlanning/Optimization/Any.h"
#include "Source/MotionPlanning/Optimization/AnyConstRef.h"
#include "Source/MotionPlanning/Optimization/AnyRef.h"
#include "Source/MotionPlanning/Optimization/FunctionTypes.h"

#include <variant>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Root of every differentiable function, for callers that do not know its domain
/// and codomain types: the point comes as an AnyConstRef, the result place as an
/// AnyRef. Every class that derives from it does so virtually, so that one object
/// can be a typed function and a composition at once.
///
/// Evaluations are const but write counters, timers and buffers: one function
/// (with everything it owns or references) is evaluated by one thread at a time.
class AbstractFunctionBase
{
public:
	virtual ~AbstractFunctionBase() = default;

	/// Number of scalar coordinates of the domain (Jacobian columns); 0 = not fixed.
	virtual int domainDimension() const = 0;
	/// Number of scalar coordinates of the codomain (Jacobian rows); 0 = not fixed.
	virtual int codomainDimension() const = 0;
	/// codomainDimension x domainDimension; its stored entries are the positions the sparse differential writes.
	virtual SparseMatrix differentialSparsityStructure() const = 0;
	virtual DifferentialType differentialType() const = 0;
	virtual bool valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const = 0;
	virtual bool valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const = 0;
	virtual bool valueImpl(AnyConstRef& x, AnyRef& y) const = 0;
	/// A new codomain value shaped for this function.
	virtual Any codomainBufferImpl() const = 0;
	virtual int& codomainDimensionRef() = 0;
	virtual int& domainDimensionRef() = 0;
	virtual const int& codomainDimensionRef() const = 0;
	virtual const int& domainDimensionRef() const = 0;

	/// Type-erased front ends: they only call the matching operation above.
	bool value(AnyConstRef x, AnyRef y) const;
	bool valueAndDifferential(AnyConstRef x, AnyRef y, DenseJacobianRef J) const;
	bool valueAndDifferential(AnyConstRef x, AnyRef y, SparseJacobianRef J) const;
	/// Dense or sparse by the alternative J holds; false for a valueless variant.
	bool valueAndVariantDifferential(AnyConstRef x, AnyRef y, std::variant<DenseJacobianRef, SparseJacobianRef> J) const;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
