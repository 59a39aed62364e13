// The info screen: a welcome text or the latest info text the server sent
// (kept across runs in the user defaults), an advertising panel of rich
// content, a report-issue button, a tutorial-video link and a web link.
#pragma once

#include "TQRichView.h"
#include "TQUIViewController.h"
#include "UIAlertView.h"
#include "UITextView.h"

inline constexpr const char* kTQLastInfoTextCacheKey = "TQPreferencesLastInfoTextCache";

class TQInfoViewControler : public TQUIViewController, public UIAlertViewDelegate {
public:
    // Builds the screen as its interface file describes.
    TQInfoViewControler();
    ~TQInfoViewControler() override;

    std::shared_ptr<TQInfoAddView> infoAdd;
    std::shared_ptr<UITextView> messageTextView;

    void awakeFromNib();
    void setInfoMessage(const std::string& message);
    void loadAdd(const std::string& path, const std::string& readyPrefKey, const std::string& defaultUrl);

    void reportIssueButtonPressed();
    void clickedButtonAtIndex(UIAlertView* alert, int index) override;
    void videoTutorialButtonPressed();
    void webLinkPressed();

    const std::shared_ptr<UIAlertView>& reportAlert() const { return m_alert; }

private:
    std::shared_ptr<UIAlertView> m_alert;
};
