// Gives the chosen key a new label: the label dialog asks for it and the token service
// writes it. The key box shows the new label at once, before the reload reads it back.
#pragma once

#include <memory>

class ChangeLabelController;
class KeyOperationContext;

class ChangeLabelOperation {
public:
    explicit ChangeLabelOperation(KeyOperationContext& context);
    ~ChangeLabelOperation();

    void btnChangeLabel();

private:
    KeyOperationContext& m_context;
    // The last label dialog, kept so that pulling its key closes it.
    std::unique_ptr<ChangeLabelController> mChangeLableWindow;
};
