* SMSQ/E sprites made by sprite-converter @VERSION@
* from mode16-bitmask-asm.png
* options --mode 16 --mask bitmask --no-rle --format asm
sp_mode16_bitmask_asm
	dc.w	$0210,$0000
	dc.w	5,2,0,0
	dc.l	s8p_mode16_bitmask_asm-*
	dc.l	s8m_mode16_bitmask_asm-*
	dc.l	0
s8p_mode16_bitmask_asm
	dc.b	$49,$00,$25,$FF,$91,$00,$00,$00
	dc.b	$53,$00,$00,$92,$25,$00,$00,$00


x	equ	-1

s8m_mode16_bitmask_asm
	dc.b	x,0,x,x,x,0,0,0
	dc.b	x,x,0,x,x,0,0,0

