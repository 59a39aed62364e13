// The country picker of registration: every country of the flag table by
// English name, "United States" first and again in its place, the chosen
// one checked. A choice goes to the delegate a moment after the tap.
#pragma once

#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

class PSLCountryPicker;

class PSLCountryPickerDelegate {
public:
    virtual ~PSLCountryPickerDelegate() = default;
    virtual void countryPickerPickedCountry(PSLCountryPicker*, const std::string& /*country*/,
                                            const std::string& /*code*/) {}
    virtual void homeFromCountryPicker(PSLCountryPicker*) {}
};

class PSLCountryPicker : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr CGFloat kRowHeight = 48;
    static constexpr const char* kCellIdentifier = "PSLCountryPickerCell";

    // A picker as its interface file makes it: built, then awakeFromNib.
    static std::shared_ptr<PSLCountryPicker> make();
    ~PSLCountryPicker() override;
    const char* className() const override { return "PSLCountryPicker"; }

    // Builds the list of rows and selects "United States".
    void awakeFromNib();
    void loadView() override;
    void viewDidLoad() override;

    // Checks entry i of countryList and takes its name and code; an index
    // outside the list changes nothing.
    void selectCountry(int index);
    // Tells the delegate the selected country and code.
    void doNotify();
    // The home button: back to the delegate.
    void home();

    const std::vector<int>& countryList() const { return m_countryList; }
    int selectedRow() const { return m_selectedRow; }
    const std::string& selectedCountry() const { return m_selectedCountry; }
    const std::string& selectedCountryCode() const { return m_selectedCountryCode; }
    PSLCountryPickerDelegate* countryPickerDelegate = nullptr; // not owned
    std::shared_ptr<UITableView> countryTableView;

    int numberOfRows(UITableView*) override { return int(m_countryList.size()); }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView*, NSIndexPath) override { return kRowHeight; }
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

private:
    void setCheckmark(int row, bool on);
    std::vector<int> m_countryList;
    int m_selectedRow = -1;
    std::string m_selectedCountry;
    std::string m_selectedCountryCode;
};
