#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionBaseComposition.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToR.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// A chain of functions (AbstractFunctionBaseComposition) that is also a typed
/// function from Domain to Codomain; both share the one AbstractFunctionBase.
/// It starts empty with both dimensions 0 and takes its domain dimension from
/// the first member and its codomain dimension from the last. Exists for
/// (VectorXd, VectorXd) and (VectorXd, double).
template <typename Domain, typename Codomain>
class AbstractFunctionComposition;

template <>
class AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd> : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>,
																	  public AbstractFunctionBaseComposition
{
public:
	using Typed = AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>;
	using Typed::value;
	using Typed::valueAndDifferential;

	AbstractFunctionComposition();
	~AbstractFunctionComposition() override;

	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	bool valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const override;
	bool valueImpl(AnyConstRef& x, AnyRef& y) const override;
	Any codomainBufferImpl() const override;
	int& codomainDimensionRef() override;
	int& domainDimensionRef() override;
	const int& codomainDimensionRef() const override;
	const int& domainDimensionRef() const override;

	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;
};

template <>
class AbstractFunctionComposition<Eigen::VectorXd, double> : public AbstractFunction<Eigen::VectorXd, double>,
															 public AbstractFunctionBaseComposition
{
public:
	using Typed = AbstractFunction<Eigen::VectorXd, double>;
	using Typed::value;
	using Typed::valueAndDifferential;

	AbstractFunctionComposition();
	~AbstractFunctionComposition() override;

	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	bool valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const override;
	bool valueImpl(AnyConstRef& x, AnyRef& y) const override;
	/// An Any holding an optional reference to a double that the Any itself keeps
	/// alive, initialised from the last member's double buffer; the optional is
	/// empty when that buffer holds no double.
	Any codomainBufferImpl() const override;
	int& codomainDimensionRef() override;
	int& domainDimensionRef() override;
	const int& codomainDimensionRef() const override;
	const int& domainDimensionRef() const override;

	bool valueDoubleImpl(DomainArg x, double& y) const override;
	bool valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseDoubleImpl(DomainArg x, double& y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
