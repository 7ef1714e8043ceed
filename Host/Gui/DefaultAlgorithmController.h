#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Host/Config/Properties.h"
#include "Host/Data/DataList.h"
#include "Host/Gui/AlgorithmController.h"

class QLabel;
class QPushButton;

namespace Kestrova {

class PropertiesWidget;

/// A generic panel: one editor per parameter of the algorithm (chosen from the
/// parameter's type and attributes, see PropertiesWidget) and a compute button.
/// Computing configures the algorithm from the editors, computes it and puts
/// its outputs into the application's data model (an output without a name is
/// named after the algorithm); outputs of a failed computation are dropped.
///
/// ownResultDisplay is true for a panel that shows the outcome of a compute in
/// its own way (it closes, opens another panel or enables controls of its own);
/// otherwise a line under the compute button says what the last compute added
/// to the data or that it failed. liveUpdate applies every edit to the algorithm
/// at once (setConfigureOnChanged).
class DefaultAlgorithmController : public AlgorithmController
{
	Q_OBJECT

public:
	DefaultAlgorithmController(Algorithm* algorithm, const std::string& title = "", bool ownResultDisplay = false,
		bool liveUpdate = false, QWidget* parent = nullptr);
	~DefaultAlgorithmController() override;

	void init() override;

	/// Shows the widget in place of the parameter's editor; the panel owns it.
	void setCustomWidget(const std::string& parameterName, std::unique_ptr<QWidget> widget);
	/// Applies every edit to the algorithm at once instead of on compute.
	void setConfigureOnChanged(bool configureOnChanged) { m_configureOnChanged = configureOnChanged; }
	/// Shows "maxVelocity" as "Max Velocity".
	void setSplitCamelCase(bool split);
	bool configureOnChanged() const { return m_configureOnChanged; }
	bool splitCamelCase() const { return m_splitCamelCase; }

	/// Rebuilds the editors from the algorithm's current parameters.
	void updatePropertiesWidget();
	/// The values of the editors, as an unnamed block.
	Properties editedProperties() const;
	QPushButton* computeButton() const { return m_computeButton; }
	/// The line that reports the last compute; null with ownResultDisplay.
	QLabel* resultLabel() const { return m_resultLabel; }
	QWidget* customWidget(const std::string& parameterName) const;
	/// The editor of a parameter (null when hidden or unknown).
	QWidget* editor(const std::string& parameterName) const;
	/// The editors of the parameters; null before init().
	PropertiesWidget* propertiesWidget() const { return m_properties; }

	static std::string displayLabel(const std::string& name, bool splitCamelCase);

protected:
	/// Configures the algorithm from the editors, computes it and hands its
	/// outputs to the data model.
	virtual void onCompute();
	virtual void onParameterChanged(const std::string& name);

private:
	/// Puts the outputs into the data model; the names of the items added.
	std::vector<std::string> addOutputsToDataModel(OwningDataList output);
	void showResult(const QString& text, bool failed);

	std::string m_title;
	bool m_ownResultDisplay;
	bool m_configureOnChanged;
	bool m_splitCamelCase = false;
	PropertiesWidget* m_properties = nullptr;
	QPushButton* m_computeButton = nullptr;
	QLabel* m_resultLabel = nullptr;
	/// Custom widgets set before init(), handed to the editors when they exist.
	std::map<std::string, std::unique_ptr<QWidget>> m_pendingCustomWidgets;
};

}  // namespace Kestrova
