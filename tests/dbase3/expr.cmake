qz_test(xb_expr_tests
    SOURCES ExprEvaluateTest.cpp ExprGenerateTest.cpp
    LIBS xb_expr
    LABELS engine)
